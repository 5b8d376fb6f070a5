#pragma once
// A dark desktop palette, as a dark theme gives the application: for the
// tests of readability on such a desktop and for the pictures of it.

#include <QPalette>

namespace velt::test {

inline QPalette darkDesktopPalette()
{
    QPalette p(QColor(55, 55, 60), QColor(45, 45, 48)); // button, window; the shades follow
    p.setColor(QPalette::WindowText, QColor(230, 230, 230));
    p.setColor(QPalette::Base, QColor(30, 30, 32));
    p.setColor(QPalette::AlternateBase, QColor(45, 45, 48));
    p.setColor(QPalette::Text, QColor(230, 230, 230));
    p.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    p.setColor(QPalette::Highlight, QColor(61, 174, 233));
    p.setColor(QPalette::HighlightedText, QColor(20, 20, 20));
    p.setColor(QPalette::ToolTipBase, QColor(30, 30, 32));
    p.setColor(QPalette::ToolTipText, QColor(230, 230, 230));
    p.setColor(QPalette::Link, QColor(61, 174, 233));
    p.setColor(QPalette::Mid, QColor(90, 90, 95));
    p.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
    return p;
}

} // namespace velt::test
