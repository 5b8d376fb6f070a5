#pragma once
// Starts the program on virtual time with a stand-in main window and a
// recording opener; sends the pointer events a user would.

#include "app/Startup.h"
#include "base/VirtualClock.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <gtest/gtest.h>

#include <vector>

namespace velt::test {

struct OpenCall {
    QString document;
    QString directory;
    int showCommand;
};

class SplashFixture : public ::testing::Test {
protected:
    void start()
    {
        splash = app::Main(clock, [this] {
            ++mainWindowsMade;
            splashVisibleWhenMainMade = splash && splash->isVisible();
            mainWindow = new QWidget;
            mainWindow->setObjectName(QStringLiteral("frmMain"));
            return mainWindow.data();
        }, [this](const QString& doc, const QString& dir, int show) { opened.push_back({doc, dir, show}); });
    }

    void TearDown() override
    {
        // Closing a splash early brings up a main window: close until none is left.
        for (int round = 0; round < 3; ++round)
            for (QWidget* w : QApplication::topLevelWidgets()) w->close();
        flushDeletes();
    }

    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Advances to just before or at the given splash tick, counted from now.
    void ticks(int n, int extraMs = 0) { clock.advance(static_cast<std::uint64_t>(n * 100 + extraMs)); }

    app::SplashCountdown& countdown() { return splash->countdown(); }
    template <typename T> T* child(const char* name) { return splash->findChild<T*>(QString::fromLatin1(name)); }

    static void send(QWidget* to, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
        QMouseEvent e(type, QPointF(at), QPointF(to->mapToGlobal(at)), type == QEvent::MouseMove ? Qt::NoButton : button,
                      held, Qt::NoModifier);
        QApplication::sendEvent(to, &e);
    }
    static void click(QWidget* on, QPoint at)
    {
        send(on, QEvent::MouseButtonPress, at);
        send(on, QEvent::MouseButtonRelease, at);
    }
    static void move(QWidget* over, QPoint at) { send(over, QEvent::MouseMove, at); }
    static void activate(QWidget* w)
    {
        QEvent e(QEvent::WindowActivate);
        QApplication::sendEvent(w, &e);
    }

    VirtualClock clock;
    QPointer<app::frmSplash> splash;
    QPointer<QWidget> mainWindow;
    int mainWindowsMade = 0;
    bool splashVisibleWhenMainMade = false;
    std::vector<OpenCall> opened;
};

} // namespace velt::test
