#pragma once
// The splash window: picture, title line and the maker's link, and the
// countdown that brings up the main window.

#include "SplashCountdown.h"

#include <QImage>
#include <QWidget>

#include <functional>

class QGroupBox;
class QLabel;

namespace velt::app {

// The title and version on the splash's title line.
inline constexpr const char* kSplashTitle = "VELT4630 温度变送模块调试软件 NORVANE";
inline constexpr const char* kVersion = "V1.0";

// The title, one space, the version.
QString splashTitleLine();

class frmSplash : public QWidget {
    Q_OBJECT
public:
    // Opens a document with the desktop's default handler (ShellOpen).
    using Opener = std::function<void(const QString& document, const QString& directory, int showCommand)>;
    // Show the opened window without activating it.
    static constexpr int kShowNoActivate = 4;

    // The splash deletes itself when it closes.
    frmSplash(Clock& clock, std::function<void()> showMainWindow, Opener opener, QWidget* parent = nullptr);

    SplashCountdown& countdown() { return countdown_; }

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void setLinkColour(const QColor& colour);
    void centreOnScreen();

    SplashCountdown countdown_;
    Opener opener_;
    QGroupBox* Frame1;
    QLabel* Label1;
    QLabel* labURL;
    QImage picture_;
    bool shownOnce_ = false;
    bool pressOnPicture_ = false;
};

} // namespace velt::app
