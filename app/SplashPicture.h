#pragma once
// The splash picture, drawn at start-up rather than shipped as art.

#include <QImage>
#include <QSize>
#include <QString>

namespace velt::app {

inline constexpr QSize kSplashPictureSize{800, 641};

// Draws the 800 x 641 picture at the given device pixel ratio, so that it
// stays sharp on scaled screens.
QImage drawSplashPicture(const QString& version, qreal devicePixelRatio = 1.0);

// The picture as drawn at build time (ratios 1 and 2), which loads several
// times faster than it draws and needs no font; drawn now for other ratios
// or another version.
QImage splashPicture(const QString& version, qreal devicePixelRatio = 1.0);

// The PNG text key that names the version drawn into a built picture.
inline constexpr const char* kSplashVersionKey = "velt-version";

} // namespace velt::app
