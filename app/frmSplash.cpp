#include "frmSplash.h"

#include "SplashPicture.h"
#include "ui/AppInfo.h"
#include "ui/Fonts.h"
#include "ui/MainWindowLayout.h"
#include "ui/WindowPalette.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace velt::app {
namespace {

constexpr int px(int twips) { return ui::twipsToPixels(twips); }

const QColor kLinkHover(0, 0, 255);
const QColor kLinkIdle(0, 0, 0);

// "宋体", with the substitutes the main window registers where it is missing.
QFont songti(qreal points)
{
    ui::registerFontSubstitutes();
    return ui::layoutFont(points);
}

bool isLeftClick(const QEvent* e)
{
    return static_cast<const QMouseEvent*>(e)->button() == Qt::LeftButton;
}

} // namespace

QString splashTitleLine()
{
    return QString::fromUtf8(kSplashTitle) + QLatin1Char(' ') + QString::fromUtf8(kVersion);
}

frmSplash::frmSplash(Clock& clock, std::function<void()> showMainWindow, Opener opener, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint),
      countdown_(clock, {std::move(showMainWindow), [this] { close(); }}),
      opener_(std::move(opener))
{
    setObjectName(QStringLiteral("frmSplash"));
    setAttribute(Qt::WA_DeleteOnClose);
    ui::holdLightPalette(*this);
    setFixedSize(px(12015), px(10680));
    // The panel's caption has no font of its own and takes the window's: the
    // Song face of every other text, so that no second face is loaded at start.
    setFont(songti(9));

    Frame1 = new QGroupBox(QStringLiteral("版权信息"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(px(0), px(9630), px(12030), px(1005));
    Frame1->setMouseTracking(true);
    Frame1->installEventFilter(this);

    Label1 = new QLabel(Frame1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(songti(9));
    Label1->setGeometry(px(135), px(270), px(7260), px(285));
    Label1->setText(splashTitleLine());
    Label1->setMouseTracking(true); // part of the panel for the link's colour
    Label1->installEventFilter(this);

    labURL = new QLabel(QString::fromUtf8(ui::kMakerUrl), Frame1);
    labURL->setObjectName(QStringLiteral("labURL"));
    labURL->setFont(songti(9));
    labURL->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    labURL->adjustSize();
    labURL->move(px(5190), px(540));
    labURL->setCursor(Qt::PointingHandCursor);
    labURL->setMouseTracking(true);
    labURL->installEventFilter(this);
    setLinkColour(kLinkIdle);

    // Ready before the countdown starts, so that the first paint is quick.
    picture_ = splashPicture(QString::fromUtf8(kVersion), devicePixelRatioF());
}

void frmSplash::setLinkColour(const QColor& colour)
{
    QPalette pal = labURL->palette();
    pal.setColor(QPalette::WindowText, colour);
    labURL->setPalette(pal);
}

void frmSplash::centreOnScreen()
{
    if (const QScreen* s = screen()) {
        QRect area = frameGeometry();
        area.moveCenter(s->availableGeometry().center());
        move(area.topLeft());
    }
}

bool frmSplash::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate) countdown_.activated();
    return QWidget::event(e);
}

bool frmSplash::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == labURL) {
        switch (e->type()) {
        case QEvent::MouseMove:
            setLinkColour(kLinkHover);
            return true; // the panel beneath must not turn it black again
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            return true;
        case QEvent::MouseButtonRelease: {
            const auto* me = static_cast<QMouseEvent*>(e);
            if (isLeftClick(e) && labURL->rect().contains(me->position().toPoint()) && opener_)
                opener_(labURL->text(), QString(), kShowNoActivate);
            return true;
        }
        default:
            break;
        }
    } else if ((watched == Frame1 || watched == Label1) && e->type() == QEvent::MouseMove) {
        setLinkColour(kLinkIdle);
    }
    return QWidget::eventFilter(watched, e);
}

void frmSplash::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (shownOnce_) return;
    shownOnce_ = true;
    centreOnScreen();
    // Being shown counts as the first activation: some desktops never
    // activate a borderless splash, and the countdown must start anyway.
    countdown_.activated();
}

void frmSplash::closeEvent(QCloseEvent* e)
{
    countdown_.closing();
    e->accept();
}

void frmSplash::paintEvent(QPaintEvent*)
{
    const qreal dpr = devicePixelRatioF();
    if (picture_.devicePixelRatio() != dpr) // moved to a screen of another scale
        picture_ = splashPicture(QString::fromUtf8(kVersion), dpr);
    QPainter p(this);
    p.drawImage(QPointF(0, 0), picture_);
}

void frmSplash::mousePressEvent(QMouseEvent* e)
{
    // The picture is the window's own surface; the panel keeps its clicks.
    pressOnPicture_ = isLeftClick(e) && childAt(e->position().toPoint()) == nullptr;
    QWidget::mousePressEvent(e);
}

void frmSplash::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint at = e->position().toPoint();
    const bool click = pressOnPicture_ && isLeftClick(e) && rect().contains(at) && childAt(at) == nullptr;
    pressOnPicture_ = false;
    if (click) countdown_.pictureClicked();
    else QWidget::mouseReleaseEvent(e);
}

} // namespace velt::app
