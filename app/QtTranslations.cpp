/*
 * Fixes the window locale and installs Qt's own qtbase translations for it.
 */
#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace velt::app {

QLocale windowLocale()
{
    // This is fixed and ignores the system locale.
    return QLocale(QLocale::Chinese, QLocale::China);
}

QTranslator* loadQtTranslations(QCoreApplication& app, const QLocale& locale, QString* missing)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // The translator is parented to the application so it lives as long as the application; on
    // failure it is deleted at once.
    auto* translator = new QTranslator(&app);
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        delete translator;
        if (missing) *missing = QStringLiteral("%1/qtbase_%2.qm").arg(folder, locale.name());
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

} // namespace velt::app
