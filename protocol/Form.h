#pragma once
// The window as the pure protocol code sees it: request builders read
// controls by name, and the reply decoder says what each control shows.
// Control names are the window's objectNames (Slaveaddr, CHx, Fullset, ...).

#include <string>

namespace velt::protocol {

class FormValues {
public:
    virtual ~FormValues() = default;
    // The text of a text box or label.
    virtual std::string text(const std::string& control) const = 0;
    // The selection index of a list, -1 for none.
    virtual int selection(const std::string& control) const = 0;
};

// One change the window applies: a text for a text box or label, or a
// selection index for a list (-1 clears the selection).
struct FieldUpdate {
    enum class Kind { Text, Selection };
    std::string control;
    Kind kind = Kind::Text;
    std::string text;
    int index = -1;

    static FieldUpdate setText(std::string control, std::string text)
    {
        return FieldUpdate{std::move(control), Kind::Text, std::move(text), -1};
    }
    static FieldUpdate select(std::string control, int index)
    {
        return FieldUpdate{std::move(control), Kind::Selection, {}, index};
    }
    bool operator==(const FieldUpdate&) const = default;
};

} // namespace velt::protocol
