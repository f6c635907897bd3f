#pragma once

class QMenu;
class QWebEngineView;

// The map's context menu: only what is safe on the written page (copying; editing in an input),
// in Japanese. Qt WebEngine's own menu is English (no Japanese catalogue ships for it) and offers
// Back, Reload and View Source, which would throw away the written page.
void UseJapaneseContextMenu(QWebEngineView* view);
// The menu for the view's last context request; empty when nothing applies.
QMenu* MapContextMenu(QWebEngineView* view);
