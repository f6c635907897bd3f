#pragma once

// What the map page's script may do with the class model. Script in the page is outside input
// (with a map key it is the online map service's script and whatever that loads), so the page
// gets less than the dispatcher offers: it reads the model as its classes publish it, reports
// through the one member its external object has for that, and changes nothing else. The
// program's own code and the bridge's tests drive the dispatcher directly and keep every member.

#include "bridge/Automation.h"

#include <QString>
#include <QVariant>

#include <span>

// What the page does with a member.
enum class TPageAct
{
    paRead,  // reads a property or a component, or asks whether a name is a method
    paWrite, // assigns a property
    paCall,  // calls a method
};

// Which of the page's host objects a right holds on.
enum class TPageHolder
{
    phAny,      // every host object the page holds
    phExternal, // the object the page got as window.external only
};

// One right of the page. Whatever the table does not grant is refused.
struct TPageRightRec
{
    TPageAct Act;
    const char* Member; // letter case ignored; "*" stands for every member
    TPageHolder Holder;
};

// The page's rights, one row each.
std::span<const TPageRightRec> PageRights();

// True when the table grants the act on that member to a host object of that kind.
bool PageMayAct(TPageAct act, const QString& member, bool onExternal);

// Longest text the page may hand over in one value (a report, an argument): a report is a place
// or an address, a few hundred characters at most.
constexpr qsizetype MaxPageText = 4096;

// The description a refused request of the page answers with.
QString PageAccessDeniedText();

// One request of the page, its member resolved on the host object.
struct TPageRequestRec
{
    TPageAct Act = TPageAct::paRead;
    const TAutoObjectDispatch* Target = nullptr;
    bool OnExternal = false; // Target is the page's window.external
    QString Member;          // the name as the page wrote it
    QVariantList Values;     // the value written or the arguments
};

// S_OK when the page may make the request; otherwise DISP_E_EXCEPTION with excepInfo saying why
// (nothing has run).
HRESULT CheckPageRequest(const TPageRequestRec& request, TExcepInfo* excepInfo);

// S_OK when a member's result may go to the page; otherwise DISP_E_EXCEPTION with excepInfo
// saying why. An object result must lie in the main form (see IsReachableFromPage).
HRESULT CheckPageResult(const QVariant& result, TExcepInfo* excepInfo);

// True when the page may hold a host object over object: an object in no window (the
// application, the screen, a value made for a read), the main form, a control of it, or a popup
// menu that belongs to it. Other windows (the program's question boxes, the page's own dialogs,
// any other form) are not the page's.
bool IsReachableFromPage(const QObject* object);
