/*
 * Judges a palette dark by comparing window and text lightness, and replaces a dark application
 * palette with the style's standard one, or with a plain light grey one when that is dark too.
 */
#include "WindowPalette.h"

#include <QApplication>
#include <QStyle>
#include <QWidget>

namespace velt::ui {

bool isDarkPalette(const QPalette& palette)
{
    // Relative, not absolute: a mid-grey window with lighter text already counts as dark.
    return palette.color(QPalette::Window).lightnessF() < palette.color(QPalette::WindowText).lightnessF();
}

bool holdLightPalette()
{
    if (!isDarkPalette(QApplication::palette())) return false;
    QPalette light = QApplication::style()->standardPalette();
    if (isDarkPalette(light)) light = QPalette(QColor(240, 240, 240)); // a style that is dark itself
    QApplication::setPalette(light);
    return true;
}

void holdLightPalette(QWidget& window)
{
    if (holdLightPalette()) window.setPalette(QApplication::palette());
}

} // namespace velt::ui
