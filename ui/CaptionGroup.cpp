#include "CaptionGroup.h"

#include <QPainter>

namespace velt::ui {
namespace {

constexpr int kCaptionLeft = 4;    // px from the group's left edge
constexpr int kCaptionPadding = 1; // px of background either side
constexpr int kCaptionRaise = 2;   // px the caption stands above the group's top
constexpr int kFrameTop = 8;      // px from the group's top to the frame's top line

} // namespace

CaptionGroup::CaptionGroup(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

void CaptionGroup::setHighlightCaption(bool on)
{
    if (highlight_ == on) return;
    highlight_ = on;
    update();
}

QRect CaptionGroup::captionRect() const
{
    const QFontMetrics metrics = fontMetrics();
    // Room for a space beside the text, the text centred in it: the caption
    // stands a little apart from the frame line on both sides.
    const int width = metrics.horizontalAdvance(title() + QLatin1Char(' ')) + 2 * kCaptionPadding;
    return {kCaptionLeft, -kCaptionRaise, width, metrics.height()};
}

void CaptionGroup::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Filled edges rather than a pen: a one-pixel line then covers whole
    // device pixels at any scale.
    const QColor line = palette().color(QPalette::Mid);
    const int h = height() - kFrameTop;
    p.fillRect(QRect(0, kFrameTop, width(), 1), line);
    p.fillRect(QRect(0, height() - 1, width(), 1), line);
    p.fillRect(QRect(0, kFrameTop, 1, h), line);
    p.fillRect(QRect(width() - 1, kFrameTop, 1, h), line);
    const QRect caption = captionRect();
    p.fillRect(caption, palette().window());
    p.setPen(palette().color(highlight_ ? QPalette::Highlight : QPalette::WindowText));
    p.drawText(caption, Qt::AlignCenter, title());
}

} // namespace velt::ui
