#include "WindowIcon.h"

#include <QPainter>
#include <QPixmap>

namespace velt::ui {
namespace {

// The drawing's own grid; every size is this scaled.
constexpr qreal kGrid = 24;

// A case with a terminal strip and a reading trace.
void drawModule(QPainter& p, const QColor& body, const QColor& trace)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(body.darker(160), 1));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(1.5, 3.5, 21, 17), 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(body.darker(140));
    // Under the screen's width, so that the last stays clear of the frame
    // at the small sizes too.
    for (int i = 0; i < 4; ++i) p.drawRect(QRectF(4 + i * 4.5, 16, 2.5, 2.5));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4, 6, 16, 8));
    p.setPen(QPen(trace, 1.5));
    p.setBrush(Qt::NoBrush);
    const QPointF wave[] = {{4.5, 12}, {8, 9}, {11, 11}, {14, 7.5}, {17, 10}, {19.5, 8}};
    p.drawPolyline(wave, int(std::size(wave)));
}

} // namespace

QImage drawModuleIcon(int side, bool disabled)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.scale(side / kGrid, side / kGrid);
    if (disabled) drawModule(p, QColor(150, 150, 150), QColor(90, 90, 90));
    else drawModule(p, QColor(40, 110, 190), QColor(220, 40, 40));
    return image;
}

QIcon makeWindowIcon()
{
    QIcon icon;
    for (int side : {16, 24, 32, 48, 64}) {
        icon.addPixmap(QPixmap::fromImage(drawModuleIcon(side)), QIcon::Normal);
        icon.addPixmap(QPixmap::fromImage(drawModuleIcon(side, true)), QIcon::Disabled);
    }
    return icon;
}

} // namespace velt::ui
