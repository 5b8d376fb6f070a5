/*
 * Draws a label's text elided to fit its contents rectangle, and gives the full text as the
 * tooltip only when the text was cut. The minimum size hint is capped at four characters and an
 * ellipsis, so that layouts can shrink the label that far.
 */
#include "tools/common/FittedLabel.h"

#include <QPainter>
#include <QStyle>

namespace velt::tools {

FittedLabel::FittedLabel(QWidget* parent, Qt::TextElideMode mode) : QLabel(parent), mode_(mode) {}

// Room for a few characters and the ellipsis: the layout may shrink it to that.
QSize FittedLabel::minimumSizeHint() const
{
    QSize size = QLabel::minimumSizeHint();
    // std::min keeps the hint from ever growing past the plain label's own minimum.
    size.setWidth(std::min(size.width(), fontMetrics().horizontalAdvance(QStringLiteral("XXXX…"))));
    return size;
}

void FittedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect room = contentsRect();
    const QString whole = text();
    const QString shown = fontMetrics().elidedText(whole, mode_, room.width());
    // The tooltip is empty when nothing was cut, and setToolTip is called only on a change, so
    // repainting does not keep resetting it.
    const QString tip = shown == whole ? QString() : whole;
    if (toolTip() != tip) setToolTip(tip);
    // The alignment is mirrored for right-to-left layouts before drawing.
    style()->drawItemText(&painter, room, static_cast<int>(QStyle::visualAlignment(layoutDirection(), alignment())), palette(),
                          isEnabled(), shown, foregroundRole());
}

} // namespace velt::tools
