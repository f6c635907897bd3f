/*
 * Fills a context menu for a web view with the page's own actions under Japanese labels, chosen by
 * what lies under the pointer. UseJapaneseContextMenu routes the view's menu requests to
 * MapContextMenu and shows the result.
 */
#include "map/MapContextMenu.h"

#include <QMenu>
#include <QWebEngineContextMenuRequest>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {
struct TMapActionRec
{
    QWebEnginePage::WebAction Action;
    const char16_t* Text;
    // Offered only where the pointer is: on a link, on selected text, in an input.
    enum
    {
        onLink,
        onSelection,
        inInput
    } Where;
};

// The order of the rows is the order in the menu.
constexpr TMapActionRec mapActions[] = {
    {QWebEnginePage::CopyLinkToClipboard, u"リンクのアドレスをコピー", TMapActionRec::onLink},
    {QWebEnginePage::Copy, u"コピー", TMapActionRec::onSelection},
    {QWebEnginePage::Undo, u"元に戻す", TMapActionRec::inInput},
    {QWebEnginePage::Redo, u"やり直し", TMapActionRec::inInput},
    {QWebEnginePage::Cut, u"切り取り", TMapActionRec::inInput},
    {QWebEnginePage::Paste, u"貼り付け", TMapActionRec::inInput},
    {QWebEnginePage::SelectAll, u"すべて選択", TMapActionRec::inInput},
};
} // namespace

QMenu* MapContextMenu(QWebEngineView* view)
{
    auto* menu = new QMenu(view);
    const QWebEngineContextMenuRequest* request = view->lastContextMenuRequest();
    if (request == nullptr) {
        return menu;
    }
    for (const TMapActionRec& row : mapActions) {
        // Copy is left out for selections in an input, since it is added separately below.
        const bool applies = (row.Where == TMapActionRec::onLink && request->linkUrl().isValid())
                             || (row.Where == TMapActionRec::onSelection && !request->selectedText().isEmpty()
                                 && !request->isContentEditable())
                             || (row.Where == TMapActionRec::inInput && request->isContentEditable());
        QAction* action = view->page()->action(row.Action);
        if (applies && action->isEnabled()) {
            // The action belongs to the page, so the new text stays on it after the menu is gone.
            action->setText(QString::fromUtf16(row.Text));
            menu->addAction(action);
        }
    }
    if (request->isContentEditable()) {
        // Copy belongs between Cut and Paste in an input.
        QAction* copy = view->page()->action(QWebEnginePage::Copy);
        copy->setText(QStringLiteral("コピー"));
        // If Paste was disabled and so is not in the menu, insertAction appends Copy at the end.
        menu->insertAction(view->page()->action(QWebEnginePage::Paste), copy);
    }
    return menu;
}

void UseJapaneseContextMenu(QWebEngineView* view)
{
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(view, &QWidget::customContextMenuRequested, view, [view](const QPoint& pos) {
        QMenu* menu = MapContextMenu(view);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        if (menu->isEmpty()) {
            // A menu that is not shown never closes, so WA_DeleteOnClose would not free it.
            delete menu;
            return;
        }
        // popup returns at once, so the menu must outlive this handler.
        menu->popup(view->mapToGlobal(pos));
    });
}
