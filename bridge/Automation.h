#pragma once

// Script automation: host objects that the map page's script reaches by name, in the manner of
// an IDispatch interface, over the program's Qt objects. A class map pairs the program's classes
// (seen through a small class model that names each Qt class by the role it plays) with wrapper
// classes; every object-valued member result is wrapped in the wrapper of its nearest registered
// class and handed to the script as a new host object.
//
// A wrapper's type information is its meta-object: its Q_PROPERTY members are its published
// properties and its Q_INVOKABLE methods with named parameters its callable methods. A slot, a
// signal or a Q_INVOKABLE whose parameters have no names is known by name only and cannot be
// called. A wrapped object's type information is the table of the properties its class role
// publishes (AutomationMembers.h); its own Qt properties and methods are not reachable.
//
// This header is the bridge as its users see it: the dispatcher, and through the headers below
// the class model and map (AutomationClasses.h) and the wrappers (AutomationWrappers.h).

#include "bridge/AutomationClasses.h"
#include "bridge/AutomationWrappers.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <vector>

class QMetaProperty;

using HRESULT = std::int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001U);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005U);
constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006U);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003U);
constexpr HRESULT DISP_E_PARAMNOTFOUND = static_cast<HRESULT>(0x80020004U);
constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000EU);
constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009U);

constexpr int DISPID_PROPERTYPUT = -3;
constexpr int DISPID_UNKNOWN = -1;

enum TDispatchFlag : std::uint16_t
{
    DISPATCH_METHOD = 1,
    DISPATCH_PROPERTYGET = 2,
    DISPATCH_PROPERTYPUT = 4,
    DISPATCH_PROPERTYPUTREF = 8,
};

// What a member's failure is answered with (DISP_E_EXCEPTION).
struct TExcepInfo
{
    QString Source;
    QString Description;
    HRESULT Code = S_OK;
};

// Arguments of one call: positional ones in the order the script wrote them, then named ones
// (a property put carries its value as the one named argument DISPID_PROPERTYPUT).
struct TDispParams
{
    QVariantList Positional;
    QList<QPair<int, QVariant>> Named;
};

class TAutoObjectDispatch;
struct TPublishedPropertyRec;

// A counted reference to a host object; what an object-valued result holds in its QVariant.
class TDispatchRef
{
public:
    TDispatchRef() = default;
    explicit TDispatchRef(TAutoObjectDispatch* dispatch); // takes a new reference
    TDispatchRef(const TDispatchRef& other);
    TDispatchRef(TDispatchRef&& other) noexcept;
    TDispatchRef& operator=(TDispatchRef other) noexcept;
    ~TDispatchRef();

    TAutoObjectDispatch* get() const { return FDispatch; }
    TAutoObjectDispatch* operator->() const { return FDispatch; }
    explicit operator bool() const { return FDispatch != nullptr; }
    // Hands the reference over to the caller, who must Release it later.
    TAutoObjectDispatch* detach();

private:
    TAutoObjectDispatch* FDispatch = nullptr;
};
Q_DECLARE_METATYPE(TDispatchRef)

// What a resolved identifier stands for; lets a host tell a property from a method.
enum class TMemberKind
{
    mkNone,
    mkMethod,
    mkProperty,
    mkComponent,
};

// IDispatch over one target object (a wrapper), optionally owning it. Reference counted: the
// last Release destroys the dispatcher, which frees an owned target.
class TAutoObjectDispatch
{
    Q_DISABLE_COPY_MOVE(TAutoObjectDispatch)

public:
    TAutoObjectDispatch(QObject* instance, bool ownsInstance);
    virtual ~TAutoObjectDispatch();

    unsigned long AddRef();
    unsigned long Release();

    HRESULT GetTypeInfoCount(unsigned int* count);
    HRESULT GetTypeInfo(unsigned int index, void** typeInfo);
    // names[0] is the member; further names are named arguments of a method.
    HRESULT GetIDsOfNames(const QStringList& names, QList<int>* dispIds);
    // result may hold a TDispatchRef for an object-valued member; an empty QVariant for a null object.
    HRESULT Invoke(int dispId, std::uint16_t flags, const TDispParams& params, QVariant* result, TExcepInfo* excepInfo);

    QObject* Instance() const { return FInstance.data(); }
    // The kind of member an identifier from GetIDsOfNames stands for (mkNone when unknown).
    TMemberKind MemberKind(int dispId) const;

    // How many dispatchers exist right now (the script's releases bring it down).
    static int LiveCount();

protected:
    // Hooks of the name resolution and the wrapping of object results.
    virtual TAutoObjectDispatch* WrapObject(QObject* object);

private:
    struct TMember;
    int FindOrAddMember(const TMember& member);
    bool LookupMethod(const QString& name, TMember* member) const;
    bool LookupProperty(const QString& name, TMember* member) const;
    QVariant ResultValue(const QVariant& value);
    HRESULT
    InvokeMember(int dispId, std::uint16_t flags, const TDispParams& params, QVariant* result, TExcepInfo* excepInfo);
    // One kind of member each: a property of the meta-object, a published property of the
    // class's table, a child component, a method.
    HRESULT InvokeProperty(
        const QMetaProperty& property, QObject* instance, bool isPut, const TDispParams& params, QVariant* result);
    HRESULT InvokePublished(
        const TPublishedPropertyRec& row, QObject* instance, bool isPut, const TDispParams& params, QVariant* result);
    HRESULT InvokeComponent(const TMember& member, const TDispParams& params, QVariant* result);
    HRESULT InvokeMethod(int methodIndex, QObject* instance, const TDispParams& params, QVariant* result);
    // The member's value as the script gets it, into result when the caller asked for one.
    void SetResult(QVariant* result, const QVariant& value);

    QPointer<QObject> FInstance;
    bool FOwnsInstance;
    unsigned long FRefCount = 0;
    std::vector<std::unique_ptr<TMember>> FMembers;
};

// A forwarded operation of the script (every Invoke runs as one): while it runs, a failure that
// one of the program's handlers would show in the error box (a menu item's Click, an edit's
// change) goes back to the script as the call's error instead, and no box is shown while the
// page waits.
class TForwardedCall
{
    Q_DISABLE_COPY_MOVE(TForwardedCall)

public:
    TForwardedCall();
    ~TForwardedCall();

    // Raises EPelmorError with the first failure handed over while this call ran.
    void ThrowIfFailed() const;
    bool Failed() const { return FFailed; }
    const QString& Failure() const { return FFailure; }

private:
    TForwardedCall* FOuter;
    QString FFailure;
    bool FFailed = false;

    friend bool PassFailureToScript(const QString& message);
};

// Hands a handler's failure to the forwarded call that runs it; false when none runs (the
// caller then shows it as usual).
bool PassFailureToScript(const QString& message);
