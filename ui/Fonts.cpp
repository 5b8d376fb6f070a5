#include "Fonts.h"

#include <QStringList>

namespace velt::ui {

void registerFontSubstitutes()
{
    const QString family = QString::fromUtf8(kLayoutFontFamily);
    // A Song face whose Latin glyphs are half-width like the original's
    // first, so that texts such as "0~100mV" fit the layout's sizes.
    const QStringList wanted{QStringLiteral("AR PL UMing CN"), QStringLiteral("SimSun"),
                             QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC")};
    QFont::removeSubstitutions(family);
    QFont::insertSubstitutions(family, wanted);
}

QFont layoutFont(double pointSize, bool bold)
{
    QFont font(QString::fromUtf8(kLayoutFontFamily));
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

} // namespace velt::ui
