/*
 * Paints the splash picture in code: a dark gradient background with a grid and eight settling
 * traces, a module on a DIN rail with terminal rows, lamps and a port, and the title text with the
 * version. Everything is drawn in logical coordinates on an image whose device pixel ratio scales
 * it to physical pixels, and later layers paint over earlier ones. splashPicture prefers a
 * prebuilt resource image when the ratio is exactly 1 or 2 and the image's stored version text
 * matches. Otherwise it draws a fresh picture.
 */
#include "SplashPicture.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace velt::app {
namespace {

// The families are tried in order, so whichever is installed first provides the CJK glyphs, with a
// generic sans as the last resort. Hinting is turned off so glyphs keep their outline shapes
// rather than being fitted to the pixel grid.
QFont pictureFont(int pixelSize, int weight = QFont::Normal)
{
    QFont f;
    f.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Microsoft YaHei"),
                   QStringLiteral("SimHei"), QStringLiteral("DejaVu Sans")});
    f.setPixelSize(pixelSize);
    f.setWeight(static_cast<QFont::Weight>(weight));
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

void drawBackground(QPainter& p, const QRectF& r)
{
    QLinearGradient bg(r.topLeft(), r.bottomRight());
    bg.setColorAt(0.0, QColor(12, 30, 52));
    bg.setColorAt(1.0, QColor(22, 66, 92));
    p.fillRect(r, bg);

    // Chart-recorder grid.
    p.setPen(QPen(QColor(255, 255, 255, 14), 1));
    // Lines sit on half-pixel offsets so a 1-pixel pen covers one pixel column or row instead of
    // blurring across two.
    for (int x = 0; x <= r.width(); x += 20) p.drawLine(QPointF(x + 0.5, 0), QPointF(x + 0.5, r.height()));
    for (int y = 0; y <= r.height(); y += 20) p.drawLine(QPointF(0, y + 0.5), QPointF(r.width(), y + 0.5));

    // Eight faint traces settling towards their set points.
    for (int ch = 0; ch < 8; ++ch) {
        QPainterPath trace;
        // Each trace starts 14 units lower than the one before and rises towards its set point by
        // up to 150 × (0.6 + 0.05 × ch). For channel 0 at the right edge (t = 1), it has risen
        // about 88 units, to near y = 381. The sine term adds a ripple of up to 6 units that dies
        // away as t grows.
        const double base = 470 + ch * 14;
        for (int x = 0; x <= r.width(); x += 4) {
            const double t = x / r.width();
            const double y = base - 150 * (1 - std::exp(-4 * t)) * (0.6 + 0.05 * ch)
                             + 6 * std::sin(t * 18 + ch) * std::exp(-2 * t);
            if (x == 0) trace.moveTo(x, y);
            else trace.lineTo(x, y);
        }
        // The hue steps by 22 per channel from 20, so the eight traces span hues 20 to 174 at low
        // alpha.
        p.setPen(QPen(QColor::fromHsv(20 + ch * 22, 160, 255, 46), 2));
        p.drawPath(trace);
    }
}

void drawTerminalRow(QPainter& p, const QRectF& block)
{
    p.setPen(QPen(QColor(20, 70, 45), 1));
    QLinearGradient g(block.topLeft(), block.bottomLeft());
    g.setColorAt(0, QColor(60, 140, 95));
    g.setColorAt(1, QColor(34, 96, 62));
    p.setBrush(g);
    p.drawRoundedRect(block, 4, 4);
    // Eight screws share the width evenly, each centred in its slot. For a block 218 wide, the
    // pitch is 27.25, and screw 0 sits 13.6 from the left.
    const double pitch = block.width() / 8;
    for (int i = 0; i < 8; ++i) {
        const QPointF c(block.left() + pitch * (i + 0.5), block.center().y());
        QRadialGradient screw(c - QPointF(2, 2), 9);
        screw.setColorAt(0, QColor(235, 235, 235));
        screw.setColorAt(1, QColor(130, 135, 140));
        p.setBrush(screw);
        p.setPen(QPen(QColor(70, 75, 80), 1));
        p.drawEllipse(c, 8, 8);
        p.setPen(QPen(QColor(60, 60, 60), 2));
        // The slot is a diagonal line across each screw head.
        p.drawLine(c + QPointF(-5, 5), c + QPointF(5, -5));
    }
}

// The rail is drawn first so the housing and its shadow cover it. The body is fixed at (480, 95),
// 250 by 450, and the later parts are placed relative to it.
void drawModule(QPainter& p)
{
    // DIN rail behind the module.
    const QRectF rail(440, 300, 330, 34);
    QLinearGradient railG(rail.topLeft(), rail.bottomLeft());
    railG.setColorAt(0, QColor(200, 205, 210));
    railG.setColorAt(0.5, QColor(150, 155, 162));
    railG.setColorAt(1, QColor(105, 110, 118));
    p.setPen(Qt::NoPen);
    p.setBrush(railG);
    p.drawRect(rail);

    // Shadow, then the housing.
    const QRectF body(480, 95, 250, 450);
    p.setBrush(QColor(0, 0, 0, 70));
    // The shadow is the body's shape offset by (8, 10), painted before the body so only its lower
    // right edge shows.
    p.drawRoundedRect(body.translated(8, 10), 14, 14);
    QLinearGradient bodyG(body.topLeft(), body.topRight());
    bodyG.setColorAt(0, QColor(232, 235, 238));
    bodyG.setColorAt(1, QColor(188, 194, 200));
    p.setBrush(bodyG);
    p.setPen(QPen(QColor(120, 126, 134), 1.5));
    p.drawRoundedRect(body, 14, 14);

    // Both terminal rows are inset 16 from the sides. One sits 14 below the top and the other 48
    // above the bottom, each 34 tall.
    drawTerminalRow(p, QRectF(body.left() + 16, body.top() + 14, body.width() - 32, 34));
    drawTerminalRow(p, QRectF(body.left() + 16, body.bottom() - 48, body.width() - 32, 34));

    // Front plate: name, eight channel lamps, a status lamp.
    const QRectF plate(body.left() + 22, body.top() + 66, body.width() - 44, body.height() - 132);
    QLinearGradient plateG(plate.topLeft(), plate.bottomLeft());
    plateG.setColorAt(0, QColor(38, 48, 60));
    plateG.setColorAt(1, QColor(24, 30, 40));
    p.setBrush(plateG);
    p.setPen(QPen(QColor(90, 100, 112), 1));
    p.drawRoundedRect(plate, 8, 8);

    p.setPen(QColor(235, 240, 245));
    p.setFont(pictureFont(26, QFont::Bold));
    p.drawText(QRectF(plate.left(), plate.top() + 14, plate.width(), 34), Qt::AlignCenter, QStringLiteral("VELT4630"));
    p.setPen(QColor(140, 170, 195));
    p.setFont(pictureFont(12));
    p.drawText(QRectF(plate.left(), plate.top() + 48, plate.width(), 18), Qt::AlignCenter,
               QStringLiteral("8-CH TC / mV / V / mA"));

    p.setFont(pictureFont(13, QFont::Medium));
    for (int ch = 0; ch < 8; ++ch) {
        const int col = ch / 4;
        const int row = ch % 4;
        // Channels fill two columns of four, top to bottom. Channel index 5 is column 1, row 1, a
        // lamp at (642, 299) labelled CH6.
        const QPointF lamp(plate.left() + 40 + col * 100, plate.top() + 100 + row * 38);
        QRadialGradient glow(lamp, 13);
        glow.setColorAt(0, QColor(120, 255, 150, 200));
        glow.setColorAt(1, QColor(120, 255, 150, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        // A soft glow of radius 13 fading to transparent lies under a solid core of radius 5.
        p.drawEllipse(lamp, 13, 13);
        p.setBrush(QColor(150, 255, 170));
        p.drawEllipse(lamp, 5, 5);
        p.setPen(QColor(210, 220, 230));
        p.drawText(QPointF(lamp.x() + 16, lamp.y() + 5), QStringLiteral("CH%1").arg(ch + 1));
    }

    // RS-485 port and the run lamp.
    const QRectF port(plate.left() + 24, plate.bottom() - 60, 70, 30);
    p.setPen(QPen(QColor(110, 120, 130), 1));
    p.setBrush(QColor(60, 68, 78));
    p.drawRoundedRect(port, 3, 3);
    p.setPen(QColor(140, 170, 195));
    p.setFont(pictureFont(11));
    p.drawText(port.translated(0, 30), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("RS-485"));
    // The run lamp shares the port's vertical centre, 48 in from the plate's right edge.
    const QPointF run(plate.right() - 48, port.center().y());
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 180, 60));
    p.drawEllipse(run, 6, 6);
    p.setPen(QColor(140, 170, 195));
    p.drawText(QRectF(run.x() - 30, run.y() + 10, 60, 20), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("RUN"));
}

// Draws the title block on the left: the name, a subtitle, an accent bar, two feature lines, and
// at the bottom a name with the given version beneath it.
void drawTitle(QPainter& p, const QString& version)
{
    p.setPen(QColor(255, 255, 255));
    p.setFont(pictureFont(74, QFont::Bold));
    p.drawText(QPointF(48, 190), QStringLiteral("VELT4630"));

    p.setPen(QColor(190, 214, 232));
    p.setFont(pictureFont(28, QFont::Medium));
    p.drawText(QPointF(52, 240), QStringLiteral("温度变送模块调试软件"));

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 170, 60));
    p.drawRect(QRectF(52, 262, 96, 4));

    p.setPen(QColor(160, 188, 210));
    p.setFont(pictureFont(17));
    p.drawText(QPointF(52, 300), QStringLiteral("8 通道 · 热电偶 / mV / V / mA"));
    p.drawText(QPointF(52, 328), QStringLiteral("Modbus RTU · RS-485"));

    p.setPen(QColor(255, 255, 255, 220));
    p.setFont(pictureFont(22, QFont::Bold));
    p.drawText(QPointF(52, 580), QStringLiteral("NORVANE"));
    p.setPen(QColor(160, 188, 210));
    p.setFont(pictureFont(17));
    p.drawText(QPointF(52, 608), version);
}

} // namespace

QImage drawSplashPicture(const QString& version, qreal devicePixelRatio)
{
    // A ratio of zero or less falls back to 1.
    const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // The image holds the logical size times the ratio in physical pixels. Setting the ratio lets
    // the painter keep working in logical units, so at a ratio of 2 each logical unit covers two
    // pixels each way.
    QImage image(kSplashPictureSize * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The area is the logical size, not the physical pixel size, so the grid and traces span the
    // picture at any ratio.
    const QRectF area(QPointF(0, 0), QSizeF(kSplashPictureSize));
    drawBackground(p, area);
    drawModule(p);
    drawTitle(p, version);
    return image;
}

} // namespace velt::app

namespace velt::app {

QImage splashPicture(const QString& version, qreal devicePixelRatio)
{
    // Only the exact ratios 1.0 and 2.0 have prebuilt images; any other ratio, such as 1.5, is
    // drawn.
    const char* built = devicePixelRatio == 1.0 ? ":/velt/splash.png" : devicePixelRatio == 2.0 ? ":/velt/splash@2x.png" : nullptr;
    if (built) {
        QImage picture(QString::fromLatin1(built));
        // A missing resource loads as a null image, and a stored version that differs from the one
        // asked for is rejected. Either way the picture is drawn fresh.
        if (!picture.isNull() && picture.text(QString::fromLatin1(kSplashVersionKey)) == version) {
            picture.setDevicePixelRatio(devicePixelRatio);
            return picture;
        }
    }
    return drawSplashPicture(version, devicePixelRatio);
}

} // namespace velt::app
