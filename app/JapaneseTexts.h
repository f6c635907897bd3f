#pragma once

#include <QString>

class QCoreApplication;
class QMenu;
class QWebEngineView;

// Installs Qt's own Japanese translations (the texts of standard menus and dialogs: a text
// field's context menu, message box buttons), whatever the user's locale: the interface is
// Japanese. Looked for in Qt's translations folder (Debian: qt6-translations-l10n) and in
// "translations" beside the executable (a Windows deployment). False when none was found.
bool LoadQtTranslations(QCoreApplication& application);

// The map's context menu: only what is safe on the written page (copying; editing in an input),
// in Japanese. Qt WebEngine's own menu is English (no Japanese catalogue ships for it) and offers
// Back, Reload and View Source, which would throw away the written page.
void UseJapaneseContextMenu(QWebEngineView* view);
// The menu for the view's last context request; empty when nothing applies.
QMenu* MapContextMenu(QWebEngineView* view);
