// Every text of the main window stays readable on a light and on a dark
// desktop palette; on a light one the window keeps the desktop's palette.

#include "MainWindowFixture.h"

#include "support/Readability.h"
#include "ui/WindowPalette.h"

#include <QApplication>

namespace velt::test {

class WindowPaletteTest : public MainWindowTest {
protected:
    ~WindowPaletteTest() override
    {
        window.reset();
        QApplication::setPalette(saved);
    }
    QPalette saved = QApplication::palette();
};

TEST_F(WindowPaletteTest, EveryTextIsReadableOnLightAndDarkDesktops)
{
    const std::pair<const char*, QPalette> desktops[] = {{"light", saved}, {"dark", darkDesktopPalette()}};
    for (const auto& [name, palette] : desktops) {
        SCOPED_TRACE(name);
        QApplication::setPalette(palette);
        load();
        EXPECT_EQ(hardToRead(*window, 3.0), std::vector<std::string>{});
        for (const auto* w : window->findChildren<QWidget*>())
            EXPECT_FALSE(ui::isDarkPalette(w->palette())) << w->objectName().toStdString(); // one look throughout
    }
    QApplication::setPalette(saved);
    load();
    EXPECT_EQ(window->palette().color(QPalette::Window), saved.color(QPalette::Window));
}

} // namespace velt::test
