#pragma once
// Qt's own texts (context menus, OK/Yes/No, the file dialog) in the
// window's language, which is Chinese whatever the desktop's locale: a
// Chinese window with English buttons reads as broken. The command line
// program loads none and stays English.

#include <QLocale>
#include <QString>

class QCoreApplication;
class QTranslator;

namespace velt::app {

QLocale windowLocale();

// Installs Qt's translations for locale from Qt's translations folder (on
// Debian, package qt6-translations-l10n); the translator is the
// application's child. nullptr, and the file that was not found in
// missing, when there are none.
QTranslator* loadQtTranslations(QCoreApplication& app, const QLocale& locale = windowLocale(),
                                QString* missing = nullptr);

} // namespace velt::app
