#pragma once
// The monitor box txtMonitor: the frame log. Appending costs the same
// however long the log is, and the log keeps only its newest lines.

#include "base/MonitorSink.h"

#include <QPlainTextEdit>

namespace velt::ui {

class MonitorBox : public QPlainTextEdit, public MonitorSink {
    Q_OBJECT
public:
    // A working day of traffic at several requests a second fits.
    static constexpr int kMaxLines = 200000;

    explicit MonitorBox(QWidget* parent = nullptr);

    // Adds the text and a CR LF at the end, and moves the caret there.
    void AppendMonitor(const std::string& text) override;
    void AppendMonitor(const QString& text);
    // "CLR": the whole text becomes a single space; the next line follows it.
    void clearToSpace();
};

} // namespace velt::ui
