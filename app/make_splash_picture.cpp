// Draws the splash picture at build time, at device pixel ratios 1 and 2,
// so that start-up loads a PNG instead of drawing it:
//   make_splash_picture <dir>  ->  <dir>/splash.png, <dir>/splash@2x.png

#include "app/SplashPicture.h"
#include "app/frmSplash.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_splash_picture <dir>\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen"); // fonts, no display
    QGuiApplication app(argc, argv);
    const QString dir = QString::fromLocal8Bit(argv[1]);
    for (const auto& [dpr, name] : {std::pair{1, "splash.png"}, std::pair{2, "splash@2x.png"}}) {
        QImage picture = velt::app::drawSplashPicture(QString::fromUtf8(velt::app::kVersion), dpr);
        picture.setText(velt::app::kSplashVersionKey, QString::fromUtf8(velt::app::kVersion));
        if (!picture.save(dir + QLatin1Char('/') + QLatin1String(name))) {
            std::fprintf(stderr, "make_splash_picture: cannot write %s/%s\n", argv[1], name);
            return 1;
        }
    }
    return 0;
}
