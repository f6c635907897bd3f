#include "bridge/AutomationRights.h"

#include <QMenu>
#include <QMetaProperty>
#include <QWidget>

namespace {

using enum TPageAct;
using enum TPageHolder;

// The page's rights. Reads of the whole model, as its classes publish it; the report, which the
// page makes by assigning a text to its external object's Caption; and the methods that only
// look something up. Methods with effects (Click, Add, Delete, Clear, Expand, the Set... of a
// check list) and every other assignment are refused, as is any member the table does not name.
constexpr TPageRightRec pageRights[] = {
    {paRead, "*", phAny},
    {paWrite, "Caption", phExternal},

    {paCall, "InheritsFrom", phAny},
    {paCall, "GetComponent", phAny},
    {paCall, "FindComponent", phAny},
    {paCall, "GetObjFromHandle", phAny},
    {paCall, "ControlAtPos", phAny},
    {paCall, "GetControls", phAny},
    {paCall, "HandleAllocated", phAny},
    {paCall, "GetForm", phAny},
    {paCall, "GetItems", phAny},
    {paCall, "GetItem", phAny},
    {paCall, "FindItem", phAny},
    {paCall, "GetTabRect", phAny},
    {paCall, "GetCellRect", phAny},
    {paCall, "GetItemRect", phAny},
    {paCall, "GetCells", phAny},
    {paCall, "GetStrings", phAny},
    {paCall, "GetObjects", phAny},
    {paCall, "IndexOf", phAny},
    {paCall, "GetChecked", phAny},
    {paCall, "GetState", phAny},
    {paCall, "GetHeader", phAny},
    {paCall, "GetItemEnabled", phAny},
};

HRESULT refuse(TExcepInfo* excepInfo, const QString& why)
{
    if (excepInfo != nullptr) {
        excepInfo->Source = QStringLiteral("TAutoObjectDispatch");
        excepInfo->Description = why;
        excepInfo->Code = E_FAIL;
    }
    return DISP_E_EXCEPTION;
}

// The report member is the external object's own property, which the dispatcher finds before
// any like-named member of the object it wraps.
bool isOwnProperty(const TAutoObjectDispatch* target, const QString& name)
{
    const QObject* instance = target != nullptr ? target->Instance() : nullptr;
    if (instance == nullptr) {
        return false;
    }
    const QMetaObject* meta = instance->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        if (QLatin1String(meta->property(i).name()).compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

// The window a widget's host object stands for: a popup menu counts as the window it pops up
// from, which owns it.
const QWidget* owningWindow(const QWidget* widget)
{
    const QWidget* window = widget->window();
    while (qobject_cast<const QMenu*>(window) != nullptr && window->parentWidget() != nullptr) {
        window = window->parentWidget()->window();
    }
    return window;
}

} // namespace

std::span<const TPageRightRec> PageRights()
{
    return pageRights;
}

bool PageMayAct(TPageAct act, const QString& member, bool onExternal)
{
    for (const TPageRightRec& right : pageRights) {
        if (right.Act != act || (right.Holder == phExternal && !onExternal)) {
            continue;
        }
        if (qstrcmp(right.Member, "*") == 0 || QLatin1String(right.Member).compare(member, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

QString PageAccessDeniedText()
{
    return QStringLiteral("アクセスが拒否されました。地図のページからは変更できません。");
}

HRESULT CheckPageRequest(const TPageRequestRec& request, TExcepInfo* excepInfo)
{
    if (!PageMayAct(request.Act, request.Member, request.OnExternal)) {
        return refuse(excepInfo, PageAccessDeniedText());
    }
    if (request.Act == paWrite && !isOwnProperty(request.Target, request.Member)) {
        return refuse(excepInfo, PageAccessDeniedText());
    }
    for (const QVariant& value : request.Values) {
        if (value.metaType() == QMetaType::fromType<QString>() && value.toString().size() > MaxPageText) {
            return refuse(excepInfo,
                          QStringLiteral("ページからの文字列が長すぎます (上限 %1 文字)。").arg(MaxPageText));
        }
    }
    return S_OK;
}

HRESULT CheckPageResult(const QVariant& result, TExcepInfo* excepInfo)
{
    if (result.metaType() != QMetaType::fromType<TDispatchRef>()) {
        return S_OK;
    }
    const TDispatchRef ref = result.value<TDispatchRef>();
    const auto* wrapper = qobject_cast<const TObjectWrapper*>(ref ? ref->Instance() : nullptr);
    if (wrapper != nullptr && !IsReachableFromPage(wrapper->Object())) {
        return refuse(excepInfo, PageAccessDeniedText());
    }
    return S_OK;
}

bool IsReachableFromPage(const QObject* object)
{
    for (const QObject* o = object; o != nullptr; o = o->parent()) {
        if (const auto* widget = qobject_cast<const QWidget*>(o)) {
            const QObject* mainForm = ApplicationMainForm();
            return mainForm != nullptr && owningWindow(widget) == mainForm;
        }
    }
    return true;
}
