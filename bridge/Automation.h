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

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

class QWidget;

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
    HRESULT InvokePublished(
        const TPublishedPropertyRec& row, QObject* instance, bool isPut, const TDispParams& params, QVariant* result);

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

// ---- The class model -------------------------------------------------------------------------

// One class of the bridge's class model: a name and a parent. The model mirrors the roles the
// program's objects play (TObject, TComponent, TControl, TWinControl, TApplication, ...).
class TAutoClass
{
    Q_DISABLE_COPY_MOVE(TAutoClass)

public:
    TAutoClass(QString name, const TAutoClass* parent);

    const QString& ClassName() const { return FName; }
    const TAutoClass* ClassParent() const { return FParent; }
    // Letter case ignored.
    bool ClassNameIs(const QString& name) const;
    // True when this class is aClass or derives from it.
    bool InheritsFrom(const TAutoClass* aClass) const;

private:
    QString FName;
    const TAutoClass* FParent;
};

using TClass = const TAutoClass*;

// The model class of that name (exact letter case), or null.
TClass FindAutoClass(const QString& name);
// The model class of that name; raises EPelmorError when the model has none.
TClass AutoClass(const QString& name);
// Adds a class to the model (a program class not known to the bridge, e.g. a derived grid).
// Defining an existing name again with the same parent returns it; with another parent it fails.
TClass DefineAutoClass(const QString& name, TClass parent);
// The model class of an object. In this order: the object's dynamic property "pelmorClass"
// naming a model class; the first class of its Qt class chain whose name is a model class (the
// form TPelmorForm, the browser TWebBrowser, the adapters); the first Qt class with a role
// (QTableWidget -> TStringGrid, QMenu -> TPopupMenu, QWidget -> TWinControl, QObject ->
// TComponent, ...), where a label decides by what it is: a caption bound to an edit (its buddy)
// is a TBoundLabel and that edit a TLabeledEdit, a label that shows a link a TLinkLabel, one that
// shows a picture a TImage. Null for null.
TClass ClassOfObject(const QObject* object);
// The object's owned components. The application's are its main form alone. A window's or an
// object's that is not a widget are its named descendants, in tree order, not descending into
// windows nor into objects that are not widgets (those own their own), nor into what Qt draws
// whole (an edit, a list, a tab bar, the browser: what they hold is Qt's); toolkit internals
// (unnamed, or named "qt_..."), the caption of a labelled edit (a part of the edit) and objects
// kept out (KeepOutOfComponents) are none. A control inside a window owns none.
QObjectList OwnedComponents(const QObject* object);
// The object that owns it as a component (see OwnedComponents), or null.
QObject* ComponentOwner(const QObject* object);
// The controls placed on a control, in tree order: the widgets that are not windows in the
// places where the program puts controls (a container's children, a tab widget's pages, a scroll
// area's widget), passing through toolkit internals, and none that is no component (see
// OwnedComponents). What Qt draws whole has none.
QList<QWidget*> ChildControls(const QWidget* control);
// The control a control is placed on (toolkit internals between them passed over), or null.
QWidget* ParentControl(const QWidget* control);
// Keeps an object of the program that the design does not hold (a note shown for a while) out
// of the components and controls a script sees.
void KeepOutOfComponents(std::initializer_list<QObject*> objects);
// The program's main form: the one set, else the first form.
void SetApplicationMainForm(QObject* form);
QObject* ApplicationMainForm();

// The handle a script sees of an object (a control, a form, a menu, the application): a number
// given on the first read and kept for the object's life, in place of a native window handle.
// Reading it changes nothing on the screen: a native window made for a child control would take
// it out of the form's drawing, and a form composited for the browser then stops repainting it.
int ScriptHandleOf(QObject* object);
bool HasScriptHandle(const QObject* object);
// The object given that handle, while it lives; null otherwise.
QObject* ObjectOfScriptHandle(int handle);

// ---- Wrappers and the class map --------------------------------------------------------------

// The base of every wrapper: forwards the script's calls to the wrapped object, which it never
// owns (TRectPointWrapper excepted). Wrappers are made through their meta-object (each has a
// Q_INVOKABLE constructor) and then connected to their object.
class TObjectWrapper : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TObjectWrapper)
    Q_PROPERTY(QString ParentClass READ ParentClass)
    Q_PROPERTY(QString ClassName READ ClassName)

public:
    Q_INVOKABLE explicit TObjectWrapper(QObject* parent = nullptr);
    ~TObjectWrapper() override;

    // Stores the wrapped object. Wrappers that accept only some objects raise EPelmorError.
    virtual void Connect(QObject* object);
    QObject* Object() const { return FObject.data(); }

    QString ParentClass() const;
    QString ClassName() const;
    Q_INVOKABLE bool InheritsFrom(const QString& ClassName) const;

protected:
    // The wrapped object; raises EPelmorError when it no longer exists.
    QObject* Target() const;
    // The wrapped object as T; raises EPelmorError when it is something else.
    template <class T> T* TargetAs() const
    {
        T* result = qobject_cast<T*>(Target());
        if (result == nullptr)
            throwWrongTarget(T::staticMetaObject.className());
        return result;
    }

private:
    [[noreturn]] void throwWrongTarget(const char* expected) const;

    QPointer<QObject> FObject;
};

// The class reference of a wrapper: its meta-object.
using TObjectWrapperClass = const QMetaObject*;

// One entry of the class map.
class TAutoRecord
{
public:
    TAutoRecord(TClass aClass, TObjectWrapperClass objWrapper);

    // The entry's wrapper when aClass is the entry's class or derives from it, else null.
    TObjectWrapperClass GetWrapper(TClass aClass) const;
    // True when aClass is the entry's class itself.
    bool Equal(TClass aClass) const;

    TClass Class() const { return FClass; }
    TObjectWrapperClass ObjWrapper() const { return FObjWrapper; }

private:
    TClass FClass;
    TObjectWrapperClass FObjWrapper;
};

// Pairs of classes and wrappers, each class ahead of all its registered ancestors.
class TClassMap
{
    Q_DISABLE_COPY_MOVE(TClassMap)

public:
    TClassMap() = default;

    // Raises EPelmorError "Class '%s', already in class map" for a class already present.
    void AddClass(TClass aClass, TObjectWrapperClass objWrapper);
    // Removes every entry of exactly that class and that wrapper.
    void RemoveClass(TClass aClass, TObjectWrapperClass objWrapper);
    // The wrapper of aClass's nearest registered class, or null.
    TObjectWrapperClass FindObjectWrapper(TClass aClass) const;

    int Count() const { return static_cast<int>(FItems.size()); }
    const TAutoRecord& Item(int index) const { return *FItems.at(static_cast<std::size_t>(index)); }
    // Position of the entry of exactly aClass, or -1.
    int IndexOf(TClass aClass) const;

private:
    std::vector<std::unique_ptr<TAutoRecord>> FItems;
};

// One pair of the class map: a class of the class model and the wrapper of its objects.
struct TClassMapRowRec
{
    const char* ClassName;
    TObjectWrapperClass Wrapper;
};
// The bridge's 32 pairs in the order of registration.
std::span<const TClassMapRowRec> ClassMapRows();

// The process's class map: made on first use, with the 32 wrapper pairs registered in order.
TClassMap& GetClassMap();
// Registers the bridge's 32 pairs into a map (GetClassMap does this once).
void RegisterAutomationClasses(TClassMap& map);
