#pragma once
// A one-line progress bar on stderr, drawn only on an interactive terminal.

#include <string>

namespace velt::cli {

class ProgressLine {
public:
    ProgressLine(std::string label, int total, bool enabled);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void step(int count = 1);
    // Takes the bar off the line for a moment, so that a line of output
    // can go out; the next step draws it again.
    void clear();
    // Clears the line so that later output starts clean.
    void finish();

private:
    void draw() const;

    std::string label_;
    int total_;
    int done_ = 0;
    bool enabled_;
};

} // namespace velt::cli
