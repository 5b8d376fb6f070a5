/*
 * Runs the real splash window from app::Main on virtual time and acts on it as a user would,
 * through the fixture's pointer and activation events. One tick is 100 ms: the main window is made
 * at 1500 ms, and the splash hides at 2000 ms and is then deleted. A click on the picture brings
 * up the main window if it is not there yet and closes the splash, while clicks on the panel below
 * do nothing. The link recolours under the pointer and opens the maker's address. The last test
 * pins the window's size, centring, panel, label geometry and fonts.
 */
#include "SplashFixture.h"

#include "support/Readability.h"
#include "ui/AppInfo.h"

#include <QScreen>

namespace velt::test {
namespace {

using SplashWindow = SplashFixture;

// A point on the picture, above the panel that starts at y 642.
const QPoint kOnPicture(400, 300);

TEST_F(SplashWindow, ItsTextsStayReadableOnADarkDesktop)
{
    // The application palette is saved and put back so the dark one does not carry into later
    // tests.
    const QPalette saved = QApplication::palette();
    QApplication::setPalette(darkDesktopPalette());
    start();
    ASSERT_TRUE(splash);
    // The list must be empty, naming no text under the 3.0 threshold.
    EXPECT_EQ(hardToRead(*splash, 3.0), std::vector<std::string>{});
    QApplication::setPalette(saved);
}

TEST_F(SplashWindow, CountsDownFromBeingShownToTheMainWindowAndThenCloses)
{
    start();
    ASSERT_TRUE(splash);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_FALSE(splash->isModal());
    clock.advance(50);
    activate(splash); // the desktop's own activation changes nothing
    // 50 + 1449 = 1499 ms, one short of the 15th tick.
    clock.advance(1449);
    EXPECT_EQ(mainWindowsMade, 0);
    clock.advance(1);
    ASSERT_EQ(mainWindowsMade, 1);
    EXPECT_TRUE(mainWindow->isVisible());
    EXPECT_TRUE(splash->isVisible());
    clock.advance(499);
    EXPECT_TRUE(splash->isVisible());
    clock.advance(1);
    EXPECT_FALSE(splash->isVisible());
    // The splash is deleted later; sending the posted deferred deletes lets the QPointer go null.
    flushDeletes();
    EXPECT_FALSE(splash); // unloaded
    EXPECT_TRUE(mainWindow && mainWindow->isVisible());
    clock.advance(5000);
    EXPECT_EQ(mainWindowsMade, 1);
}

TEST_F(SplashWindow, ActivationsAfterTheMainWindowDoNotStopTheCountdown)
{
    start();
    // 16 ticks is 1600 ms, past the main window's 1500.
    ticks(16);
    ASSERT_EQ(mainWindowsMade, 1);
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(splash, &deactivate);
    activate(splash);
    // 1600 + 399 = 1999 ms, one short of the closing tick at 2000.
    ticks(3, 99);
    EXPECT_TRUE(splash->isVisible());
    clock.advance(1);
    EXPECT_FALSE(splash->isVisible());
}

TEST_F(SplashWindow, ClickOnThePictureBeforeTheMainWindowBringsItUpThenCloses)
{
    start();
    ticks(5);
    click(splash, kOnPicture);
    ASSERT_EQ(mainWindowsMade, 1);
    // The main window is made while the splash is still visible, and only then does the splash
    // hide.
    EXPECT_TRUE(splashVisibleWhenMainMade);
    EXPECT_TRUE(mainWindow->isVisible());
    EXPECT_FALSE(splash->isVisible());
    ticks(30);
    EXPECT_EQ(mainWindowsMade, 1);
}

TEST_F(SplashWindow, ClickOnThePictureAfterTheMainWindowClosesTheSplashAtOnce)
{
    start();
    // At 1700 ms the main window already exists, so the click only closes the splash.
    ticks(17);
    click(splash, kOnPicture);
    EXPECT_FALSE(splash->isVisible());
    EXPECT_TRUE(mainWindow->isVisible());
    ticks(10);
    EXPECT_EQ(mainWindowsMade, 1);
    EXPECT_TRUE(mainWindow->isVisible());
}

TEST_F(SplashWindow, ClicksOnTheBottomPanelDoNothing)
{
    start();
    ticks(3);
    // None of these reach the picture: the panel, its title label, the panel seen from the window,
    // a point below the window and a right click.
    click(child<QGroupBox>("Frame1"), QPoint(700, 30));
    click(child<QLabel>("Label1"), QPoint(5, 5));
    click(splash, QPoint(700, 690)); // the panel, seen from the window
    click(splash, kOnPicture + QPoint(0, 1000)); // outside the window
    send(splash, QEvent::MouseButtonPress, kOnPicture, Qt::RightButton);
    send(splash, QEvent::MouseButtonRelease, kOnPicture, Qt::RightButton);
    EXPECT_TRUE(splash->isVisible());
    // 3 + 12 = 15 ticks, so the one main window comes from the countdown, not from any of the
    // clicks.
    ticks(12);
    EXPECT_EQ(mainWindowsMade, 1);
}

TEST_F(SplashWindow, TitleLineIsTheTitleOneSpaceAndTheVersion)
{
    start();
    const auto* label = child<QLabel>("Label1");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QStringLiteral("VELT4630 温度变送模块调试软件 NORVANE V1.0"));
    EXPECT_TRUE(label->text().endsWith(QStringLiteral("NORVANE V1.0")));
    EXPECT_FALSE(label->text().contains(QStringLiteral("  ")));
}

TEST_F(SplashWindow, LinkIsBlueUnderThePointerAndBlackOverTheRestOfThePanel)
{
    start();
    auto* link = child<QLabel>("labURL");
    auto* panel = child<QGroupBox>("Frame1");
    auto* title = child<QLabel>("Label1");
    const QColor blue(0, 0, 255), black(0, 0, 0);
    auto colour = [&] { return link->palette().color(QPalette::WindowText); };

    EXPECT_EQ(colour(), black);
    move(link, QPoint(3, 3));
    EXPECT_EQ(colour(), blue);
    // Only a move over the panel or its title turns the link black again.
    move(splash, kOnPicture); // straight onto the picture: stays blue
    EXPECT_EQ(colour(), blue);
    move(panel, QPoint(780, 40));
    EXPECT_EQ(colour(), black);
    move(link, QPoint(1, 1));
    EXPECT_EQ(colour(), blue);
    move(title, QPoint(2, 2)); // the title line is part of the panel
    EXPECT_EQ(colour(), black);
}

TEST_F(SplashWindow, LinkClickOpensTheMakersAddressAndTheCountdownRunsOn)
{
    start();
    ticks(4);
    auto* link = child<QLabel>("labURL");
    click(link, QPoint(2, 2));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].document, QString::fromUtf8(ui::kMakerUrl));
    EXPECT_TRUE(opened[0].directory.isEmpty());
    // The opener gets the address, an empty directory and the show command value the splash
    // passes.
    EXPECT_EQ(opened[0].showCommand, 4);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_TRUE(countdown().Timer1().enabled());
    // 4 + 11 = 15 ticks makes the main window; 5 more reach the 20th tick and close the splash
    // without opening the address again.
    ticks(11);
    EXPECT_EQ(mainWindowsMade, 1);
    ticks(5);
    EXPECT_FALSE(splash->isVisible());
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(SplashWindow, BorderlessCentredWindowWithThePanelAndItsLabelsInPlace)
{
    start();
    EXPECT_EQ(splash->objectName(), "frmSplash");
    EXPECT_TRUE(splash->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(splash->windowType(), Qt::SplashScreen); // no task-bar entry
    EXPECT_EQ(splash->size(), QSize(801, 712));
    const QPoint centre = splash->geometry().center();
    const QPoint screenCentre = splash->screen()->availableGeometry().center();
    // The window must be centred within two pixels of the available screen area's centre, which
    // allows for rounding.
    EXPECT_LE((centre - screenCentre).manhattanLength(), 2);

    const auto* panel = child<QGroupBox>("Frame1");
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->title(), QStringLiteral("版权信息"));
    EXPECT_EQ(panel->geometry(), QRect(0, 642, 802, 67));

    const auto* title = child<QLabel>("Label1");
    EXPECT_EQ(title->parentWidget(), panel);
    EXPECT_EQ(title->geometry(), QRect(9, 18, 484, 19));

    const auto* link = child<QLabel>("labURL");
    EXPECT_EQ(link->parentWidget(), panel);
    EXPECT_EQ(link->text(), QString::fromUtf8(ui::kMakerUrl));
    EXPECT_EQ(link->pos(), QPoint(346, 36));
    // The link is sized to its text, with its left edge at x 346 and its text right-aligned.
    EXPECT_EQ(link->size(), link->sizeHint());
    EXPECT_TRUE(link->alignment().testFlag(Qt::AlignRight));

    for (const QLabel* l : {title, link}) {
        EXPECT_EQ(l->font().family(), QStringLiteral("宋体"));
        EXPECT_EQ(l->font().pointSizeF(), 9.0);
    }
}

} // namespace
} // namespace velt::test
