/*
 * Checks what app::Main leaves behind at start-up: it returns at once with the splash shown,
 * SplashPending set, its 100 ms timer running and no modal window. Inside a real event loop, an
 * early click on the picture must not end the program, while closing the main window must. The
 * splash picture must keep its logical size at any device pixel ratio.
 */
#include "SplashFixture.h"

#include "app/SplashPicture.h"

#include <QTimer>

namespace velt::test {
namespace {

using Startup = SplashFixture;

TEST_F(Startup, MainSetsSplashPendingShowsTheSplashAndReturns)
{
    start();
    ASSERT_TRUE(splash);
    EXPECT_TRUE(countdown().SplashPending);
    EXPECT_TRUE(countdown().Timer1().enabled());
    EXPECT_EQ(countdown().Timer1().interval(), 100);
    EXPECT_EQ(mainWindowsMade, 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// In the event loop: an early click on the picture must not end the
// program; closing the main window afterwards must.
TEST_F(Startup, ProgramEndsWhenTheMainWindowClosesNotWhenAnEarlySplashDoes)
{
    int lastWindowClosed = 0;
    auto counter = QObject::connect(qApp, &QGuiApplication::lastWindowClosed, [&] { ++lastWindowClosed; });
    int endedEarly = -1;
    bool mainShownAfterClick = false;

    // Runs from inside exec so window closes pass through the event loop; the nested singleShot
    // checks only after the click's close has been processed.
    QTimer::singleShot(0, [&] {
        start();
        ticks(2);
        click(splash, QPoint(100, 100));
        QTimer::singleShot(0, [&] {
            endedEarly = lastWindowClosed;
            mainShownAfterClick = mainWindow && mainWindow->isVisible();
            if (mainWindow) mainWindow->close();
        });
    });
    // A 5 s guard ends the loop with 99, so a loop that never ends fails the exec check instead of
    // blocking the run.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(5000);

    EXPECT_EQ(QApplication::exec(), 0);
    QObject::disconnect(counter);
    EXPECT_EQ(endedEarly, 0);
    EXPECT_TRUE(mainShownAfterClick);
    EXPECT_EQ(lastWindowClosed, 1);
    EXPECT_EQ(mainWindowsMade, 1);
}

TEST(SplashPicture, IsEightHundredBySixHundredFortyOneAtAnyScale)
{
    for (qreal dpr : {1.0, 2.0}) {
        const QImage picture = app::drawSplashPicture(QStringLiteral("V1.0"), dpr);
        // The logical size stays 800 × 641, while the pixel size scales with dpr, to 1600 × 1282
        // at 2.0.
        EXPECT_EQ(picture.deviceIndependentSize(), QSizeF(800, 641));
        EXPECT_EQ(picture.size(), QSize(800, 641) * dpr);
    }
}

} // namespace
} // namespace velt::test
