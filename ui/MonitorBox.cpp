/*
 * The frame log widget: a plain-text edit with no wrapping, a fixed line limit and a scroll bar
 * that is always shown. Appends always go to the end of the document.
 */
#include "MonitorBox.h"

#include <QScrollBar>
#include <QTextBlock>

namespace velt::ui {

MonitorBox::MonitorBox(QWidget* parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("txtMonitor"));
    // Once the text passes this many blocks, the oldest lines are dropped from the top, so memory
    // stays bounded.
    setMaximumBlockCount(kMaxLines);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setLineWrapMode(QPlainTextEdit::NoWrap);
}

void MonitorBox::AppendMonitor(const std::string& text)
{
    AppendMonitor(QString::fromStdString(text));
}

void MonitorBox::AppendMonitor(const QString& text)
{
    QString lines = text;
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Every call ends its text with a line break, so the next append starts on a new line.
    lines += QLatin1Char('\n');
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(lines);
    // Moving the widget's own cursor to the end scrolls the view to the newest line.
    setTextCursor(cursor);
}

void MonitorBox::clearToSpace()
{
    // A single space, not an empty text, is left behind, so the next appended line follows that
    // space.
    setPlainText(QStringLiteral(" "));
    moveCursor(QTextCursor::End);
}

} // namespace velt::ui
