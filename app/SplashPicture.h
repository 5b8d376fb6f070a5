#pragma once
// The splash picture, drawn at start-up rather than shipped as art.

#include <QImage>
#include <QSize>
#include <QString>

namespace velt {

inline constexpr QSize kSplashPictureSize{800, 641};

// Draws the 800 x 641 picture at the given device pixel ratio, so that it
// stays sharp on scaled screens.
QImage drawSplashPicture(const QString& version, qreal devicePixelRatio = 1.0);

} // namespace velt
