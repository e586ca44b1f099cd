/*
 * Loads Qt's own simplified-Chinese translations for each catalogue name from Qt's translations
 * folder, installs them into the application, and returns the files that loaded.
 */
#include "core/InterfaceLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace zarnivo {

QStringList installQtChineseTranslations(QCoreApplication* application, const QStringList& catalogues)
{
    QStringList loaded;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QLocale chinese(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
    for (const QString& catalogue : catalogues) {
        // Owned by the application, which keeps it as long as it runs.
        auto* translator = new QTranslator(application);
        // A translator that fails to load or to install is deleted at once and left out of the
        // returned list.
        if (translator->load(chinese, catalogue, QStringLiteral("_"), folder)
            && QCoreApplication::installTranslator(translator)) {
            loaded.append(translator->filePath());
        } else {
            delete translator;
        }
    }
    return loaded;
}

} // namespace zarnivo
