#pragma once
// Whether each text of a window stands out from what it is drawn on: the
// contrast ratio of foreground and background colours (relative luminance,
// as accessibility guidelines count it) for labels, group captions,
// buttons, lists and text boxes.

#include "support/DarkDesktop.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cmath>
#include <string>
#include <vector>

namespace velt::test {

inline double contrastRatio(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& c) {
        const auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// "name: ratio" for every text below minRatio. A group caption in the
// highlight colour says so.
inline std::vector<std::string> hardToRead(const QWidget& window, double minRatio)
{
    std::vector<std::string> out;
    const auto check = [&](const QWidget* w, QPalette::ColorRole fg, QPalette::ColorRole bg) {
        if (!w->isEnabled()) return; // greyed out on purpose
        const double ratio = contrastRatio(w->palette().color(fg), w->palette().color(bg));
        if (ratio < minRatio)
            out.push_back(w->objectName().toStdString() + ": " + std::to_string(ratio) + " " +
                          w->palette().color(fg).name().toStdString() + " on " + w->palette().color(bg).name().toStdString());
    };
    for (const auto* w : window.findChildren<QLabel*>()) check(w, QPalette::WindowText, QPalette::Window);
    for (const auto* w : window.findChildren<QGroupBox*>()) {
        const bool highlight = w->property("highlightCaption").toBool();
        check(w, highlight ? QPalette::Highlight : QPalette::WindowText, QPalette::Window);
    }
    for (const auto* w : window.findChildren<QPushButton*>()) check(w, QPalette::ButtonText, QPalette::Button);
    for (const auto* w : window.findChildren<QComboBox*>()) check(w, QPalette::ButtonText, QPalette::Button);
    for (const auto* w : window.findChildren<QLineEdit*>()) check(w, QPalette::Text, QPalette::Base);
    for (const auto* w : window.findChildren<QPlainTextEdit*>()) check(w, QPalette::Text, QPalette::Base);
    return out;
}

} // namespace velt::test
