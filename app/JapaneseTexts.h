#pragma once

#include <QString>

class QCoreApplication;

// Installs Qt's own Japanese translations (the texts of standard menus and dialogs: a text
// field's context menu, message box buttons), whatever the user's locale: the interface is
// Japanese. Looked for in Qt's translations folder (Debian: qt6-translations-l10n) and in
// "translations" beside the executable (a Windows deployment). False when none was found.
bool LoadQtTranslations(QCoreApplication& application);
