#pragma once

// Script automation: host objects that the map page's script reaches by name, in the manner of
// an IDispatch interface, over the program's Qt objects. A class map pairs the program's classes
// (seen through a small class model that names each Qt class by the role it plays) with wrapper
// classes; every object-valued member result is wrapped in the wrapper of its nearest registered
// class and handed to the script as a new host object.

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>

using HRESULT = std::int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001U);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005U);
constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006U);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003U);
constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000EU);
constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009U);

constexpr int DISPID_PROPERTYPUT = -3;

enum TDispatchFlag : std::uint16_t {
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

    QObject* Instance() const { return FInstance; }

protected:
    // Hooks of the name resolution and the wrapping of object results.
    virtual TAutoObjectDispatch* WrapObject(QObject* object);

private:
    struct TMember;
    QObject* FInstance;
    bool FOwnsInstance;
    unsigned long FRefCount = 0;
    QList<TMember*> FMembers;
};
