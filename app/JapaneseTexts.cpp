/*
 * Tries each catalogue in Qt's own folder first, then beside the executable, and installs the
 * first match; one catalogue found is enough for true.
 */
#include "app/JapaneseTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace {
// The Qt catalogues the program's widgets use.
const char* const qtCatalogues[] = {"qtbase"};
} // namespace

bool LoadQtTranslations(QCoreApplication& application)
{
    const QStringList folders = {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                                 QCoreApplication::applicationDirPath() + QStringLiteral("/translations")};
    bool loaded = false;
    for (const char* catalogue : qtCatalogues) {
        auto* translator = new QTranslator(&application);
        bool found = false;
        for (const QString& folder : folders) {
            // For "qtbase" this asks for qtbase_ja, naming the language outright instead of taking
            // it from the locale.
            if (translator->load(QString::fromLatin1(catalogue) + QStringLiteral("_ja"), folder)) {
                found = true;
                break;
            }
        }
        if (found) {
            QCoreApplication::installTranslator(translator);
            loaded = true;
        } else {
            // Not installed, so it need not live on until the application deletes its children.
            delete translator;
        }
    }
    return loaded;
}
