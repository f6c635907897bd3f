/*
 * Lets scripts use QObjects by name, in the manner of COM's IDispatch. GetIDsOfNames looks a name
 * up among the object's methods, properties and owned components and stores the find in FMembers;
 * its number then goes to Invoke, which calls, reads or writes the member. Arguments are converted
 * to the member's types on the way in, and an object coming back is wrapped in a counted
 * dispatcher of its own. C++ exceptions and failures reported by handlers during a call both reach
 * the script as DISP_E_EXCEPTION. The members hold their objects weakly, so an object may die
 * while a script still has its number.
 */
#include "bridge/Automation.h"

#include "bridge/AutomationMembers.h"
#include "bridge/AutomationValues.h"
#include "common/PelmorError.h"

#include <QMetaMethod>
#include <QMetaProperty>

#include <exception>

// ---- TDispatchRef ----------------------------------------------------------------------------

TDispatchRef::TDispatchRef(TAutoObjectDispatch* dispatch)
    : FDispatch(dispatch)
{
    // An empty reference is allowed and counts nothing; the other members make the same test.
    if (FDispatch != nullptr) {
        FDispatch->AddRef();
    }
}

TDispatchRef::TDispatchRef(const TDispatchRef& other)
    : FDispatch(other.FDispatch)
{
    if (FDispatch != nullptr) {
        FDispatch->AddRef();
    }
}

TDispatchRef::TDispatchRef(TDispatchRef&& other) noexcept
    : FDispatch(other.FDispatch)
{
    // The count moves over with the pointer. Without this line the destructor of the emptied
    // reference would give up a count that now belongs to the new one.
    other.FDispatch = nullptr;
}

// The parameter is taken by value, so the copy or move constructor has already settled the new
// count. After the swap the old dispatcher leaves with the parameter, which releases it; assigning
// a reference to itself works too.
TDispatchRef& TDispatchRef::operator=(TDispatchRef other) noexcept
{
    std::swap(FDispatch, other.FDispatch);
    return *this;
}

TDispatchRef::~TDispatchRef()
{
    if (FDispatch != nullptr) {
        FDispatch->Release();
    }
}

// Hands the pointer over together with its count: no Release happens here, so the caller must make
// it.
TAutoObjectDispatch* TDispatchRef::detach()
{
    TAutoObjectDispatch* result = FDispatch;
    FDispatch = nullptr;
    return result;
}

// ---- TAutoObjectDispatch ---------------------------------------------------------------------

namespace {

// Raised in the constructor and lowered in the destructor, so a dispatcher whose count never falls
// to zero keeps showing in LiveCount.
int liveDispatchers = 0;

const QString dispatcherSource = QStringLiteral("TAutoObjectDispatch");

bool sameName(const QByteArray& memberName, const QString& name)
{
    return QString::fromLatin1(memberName).compare(name, Qt::CaseInsensitive) == 0;
}

// A method the script can call: an invokable whose parameters all carry names. Slots, signals and
// invokables without parameter names are known by name only.
bool isCallable(const QMetaMethod& method)
{
    if (method.methodType() != QMetaMethod::Method) {
        return false;
    }
    // A method without parameters gives an empty list and so passes.
    const QList<QByteArray> names = method.parameterNames();
    for (const QByteArray& parameterName : names) {
        if (parameterName.isEmpty()) {
            return false;
        }
    }
    return true;
}

// The member's meta-object chain to search: a wrapper's own classes down to TObjectWrapper (so
// QObject's members stay hidden), any other object's whole chain.
bool searchLevel(const QMetaObject* level, bool isWrapper)
{
    return level != nullptr && !(isWrapper && level == &QObject::staticMetaObject);
}

// EPelmorError carries its message as a QString and is asked first; the text of other exceptions
// is read as UTF-8.
QString messageOf(const std::exception& error)
{
    if (const auto* pelmorError = dynamic_cast<const EPelmorError*>(&error)) {
        return pelmorError->Message();
    }
    return QString::fromUtf8(error.what());
}

} // namespace

// What one dispatch number stands for. Kind decides which fields count: Index for methods and the
// instance's own properties, Published for properties of a wrapped object, Component for owned
// components, where Instance is the owner.
struct TAutoObjectDispatch::TMember
{
    TMemberKind Kind = TMemberKind::mkNone;
    QPointer<QObject> Instance;
    const QObject* InstanceKey = nullptr; // identity even after the instance is gone
    int Index = -1;                       // method or property index in the instance's meta-object
    bool Callable = true;
    QPointer<QObject> Component;
    const QObject* ComponentKey = nullptr;
    // A property of the wrapped object: the row of its class role that publishes it.
    const TPublishedPropertyRec* Published = nullptr;

    bool SameAs(const TMember& other) const
    {
        // Compares the raw keys instead of the QPointers: those turn null when their objects die,
        // and members of different dead objects would then look alike. Callable is left out, as
        // the instance and Index already settle it.
        return Kind == other.Kind && InstanceKey == other.InstanceKey && Index == other.Index
               && ComponentKey == other.ComponentKey && Published == other.Published;
    }
};

TAutoObjectDispatch::TAutoObjectDispatch(QObject* instance, bool ownsInstance)
    : FInstance(instance)
    , FOwnsInstance(ownsInstance)
{
    ++liveDispatchers;
}

TAutoObjectDispatch::~TAutoObjectDispatch()
{
    --liveDispatchers;
    // FInstance is a QPointer, so an instance that was destroyed elsewhere reads as null here and
    // the delete does nothing.
    if (FOwnsInstance) {
        delete FInstance.data();
    }
}

int TAutoObjectDispatch::LiveCount()
{
    return liveDispatchers;
}

unsigned long TAutoObjectDispatch::AddRef()
{
    return ++FRefCount;
}

unsigned long TAutoObjectDispatch::Release()
{
    // Kept in a local because the object, and FRefCount with it, is gone after the delete.
    const unsigned long count = --FRefCount;
    if (count == 0) {
        delete this;
    }
    return count;
}

HRESULT TAutoObjectDispatch::GetTypeInfoCount(unsigned int* count)
{
    // Reports no type information, so callers have to find members by name through GetIDsOfNames.
    if (count != nullptr) {
        *count = 0;
    }
    return E_NOTIMPL;
}

HRESULT TAutoObjectDispatch::GetTypeInfo(unsigned int index, void** typeInfo)
{
    Q_UNUSED(index);
    if (typeInfo != nullptr) {
        *typeInfo = nullptr;
    }
    return E_NOTIMPL;
}

TMemberKind TAutoObjectDispatch::MemberKind(int dispId) const
{
    // Numbers start at 100 and follow the order in FMembers: with three members 100 to 102 are
    // valid, while 99 and 103 give mkNone.
    const int index = dispId - 100;
    if (index < 0 || index >= static_cast<int>(FMembers.size())) {
        return TMemberKind::mkNone;
    }
    return FMembers[static_cast<std::size_t>(index)]->Kind;
}

bool TAutoObjectDispatch::LookupMethod(const QString& name, TMember* member) const
{
    // Starts at the most derived class, so its members hide those of the same name in base
    // classes. Within a class the first match is taken, whatever its parameters.
    auto search = [&](QObject* instance, bool isWrapper) {
        if (instance == nullptr) {
            return false;
        }
        for (const QMetaObject* level = instance->metaObject(); searchLevel(level, isWrapper);
             level = level->superClass()) {
            // methodOffset() is where the class's own methods begin, and i counts from the start
            // of the whole chain. The index is therefore also valid in the instance's own
            // meta-object, where InvokeMethod uses it.
            for (int i = level->methodOffset(); i < level->methodCount(); ++i) {
                const QMetaMethod method = level->method(i);
                if (!sameName(method.name(), name)) {
                    continue;
                }
                member->Kind = TMemberKind::mkMethod;
                member->Instance = instance;
                member->InstanceKey = instance;
                member->Index = i;
                // A match that cannot be called still ends the search. GetIDsOfNames then refuses
                // the name instead of looking for a property called the same.
                member->Callable = isCallable(method);
                return true;
            }
        }
        return false;
    };
    // The wrapped object's class role publishes no callable method (a form's event handlers are
    // known by name only), and its Qt methods are not the class model's: only the wrapper's count.
    QObject* instance = FInstance.data();
    return search(instance, qobject_cast<TObjectWrapper*>(instance) != nullptr);
}

// Looks in three places, and the first match wins: the instance's own properties, the published
// properties of the wrapped object, then the components it owns. A published property thus hides a
// component of the same name.
bool TAutoObjectDispatch::LookupProperty(const QString& name, TMember* member) const
{
    auto search = [&](QObject* instance, bool isWrapper) {
        if (instance == nullptr) {
            return false;
        }
        for (const QMetaObject* level = instance->metaObject(); searchLevel(level, isWrapper);
             level = level->superClass()) {
            for (int i = level->propertyOffset(); i < level->propertyCount(); ++i) {
                if (!sameName(level->property(i).name(), name)) {
                    continue;
                }
                member->Kind = TMemberKind::mkProperty;
                member->Instance = instance;
                member->InstanceKey = instance;
                member->Index = i;
                return true;
            }
        }
        return false;
    };
    QObject* instance = FInstance.data();
    auto* wrapper = qobject_cast<TObjectWrapper*>(instance);
    if (search(instance, wrapper != nullptr)) {
        return true;
    }
    // An instance that is no wrapper has only its own properties to offer.
    if (wrapper == nullptr) {
        return false;
    }
    // The wrapped object's properties are those its class role publishes, not its Qt properties.
    QObject* wrapped = wrapper->Object();
    if (wrapped != nullptr) {
        if (const TPublishedPropertyRec* row = FindPublishedProperty(ClassOfObject(wrapped), name)) {
            member->Kind = TMemberKind::mkProperty;
            member->Instance = wrapped;
            member->InstanceKey = wrapped;
            // Index stays at -1 for such a member; InvokeMember tests Published first and never
            // uses the index then.
            member->Published = row;
            return true;
        }
    }
    // Owned components by name, when the wrapped object is a component; no name finds an
    // unnamed one.
    TClass componentClass = FindAutoClass(QStringLiteral("TComponent"));
    if (wrapped == nullptr || name.isEmpty() || !ClassOfObject(wrapped)->InheritsFrom(componentClass)) {
        return false;
    }
    const QObjectList components = OwnedComponents(wrapped);
    for (QObject* component : components) {
        if (component->objectName().compare(name, Qt::CaseInsensitive) == 0) {
            member->Kind = TMemberKind::mkComponent;
            // The owner is kept beside the component: InvokeMember needs the owner alive, and
            // InvokeComponent checks the component itself.
            member->Instance = wrapped;
            member->InstanceKey = wrapped;
            member->Component = component;
            member->ComponentKey = component;
            return true;
        }
    }
    return false;
}

// Gives the same member the same number at each look-up. Entries are only ever appended, never
// removed or moved to another place, so a number a script has kept stays valid as long as the
// dispatcher.
int TAutoObjectDispatch::FindOrAddMember(const TMember& member)
{
    for (std::size_t i = 0; i < FMembers.size(); ++i) {
        if (FMembers[i]->SameAs(member)) {
            return 100 + static_cast<int>(i);
        }
    }
    FMembers.push_back(std::make_unique<TMember>(member));
    return 100 + static_cast<int>(FMembers.size()) - 1;
}

// The first name is the member, the others are names of its parameters, whose numbers are their
// positions. For a method with parameters x and y, stored as the first member, the names {method,
// y} give {100, 1}. With z instead of y the second number stays DISPID_UNKNOWN and the call
// returns DISP_E_UNKNOWNNAME, though the member's own number is filled in.
HRESULT TAutoObjectDispatch::GetIDsOfNames(const QStringList& names, QList<int>* dispIds)
{
    if (dispIds != nullptr) {
        dispIds->clear();
        // Filled up front, so each name that is not found, on an early return too, already has its
        // answer.
        for (qsizetype i = 0; i < names.size(); ++i) {
            dispIds->append(DISPID_UNKNOWN);
        }
    }
    if (names.isEmpty()) {
        return DISP_E_UNKNOWNNAME;
    }
    TMember member;
    // Methods come before properties; the property search runs only when no method has the name.
    if (!LookupMethod(names[0], &member) && !LookupProperty(names[0], &member)) {
        return DISP_E_UNKNOWNNAME;
    }
    // Refused before FindOrAddMember, so a method that cannot be called never gets a number.
    if (member.Kind == TMemberKind::mkMethod && !member.Callable) {
        return DISP_E_UNKNOWNNAME;
    }
    const int dispId = FindOrAddMember(member);
    if (dispIds != nullptr) {
        (*dispIds)[0] = dispId;
    }
    HRESULT result = S_OK;
    if (names.size() > 1) {
        // Stays empty for properties and components, so each further name given with one of them
        // is unknown.
        QList<QByteArray> parameterNames;
        if (member.Kind == TMemberKind::mkMethod && member.Instance) {
            parameterNames = member.Instance->metaObject()->method(member.Index).parameterNames();
        }
        for (qsizetype i = 1; i < names.size(); ++i) {
            int position = -1;
            for (qsizetype p = 0; p < parameterNames.size(); ++p) {
                if (sameName(parameterNames[p], names[i])) {
                    position = static_cast<int>(p);
                    break;
                }
            }
            if (position < 0) {
                // The loop goes on after an unknown name, so the remaining parameters still get
                // their positions.
                result = DISP_E_UNKNOWNNAME;
            } else if (dispIds != nullptr) {
                (*dispIds)[i] = position;
            }
        }
    }
    return result;
}

// Returns a new dispatcher that owns its wrapper, or null when the object is null or its class has
// no wrapper. No count is taken here; ResultValue does so by putting the pointer in a
// TDispatchRef.
TAutoObjectDispatch* TAutoObjectDispatch::WrapObject(QObject* object)
{
    // A null object is never asked for its class: the script receives an empty value.
    if (object == nullptr) {
        return nullptr;
    }
    const TObjectWrapperClass wrapperClass = GetClassMap().FindObjectWrapper(ClassOfObject(object));
    if (wrapperClass == nullptr) {
        return nullptr;
    }
    TObjectWrapper* wrapper = wrapperClass->Make();
    // Until the dispatcher exists nothing else owns the wrapper, so a failing Connect must free it
    // here.
    try {
        wrapper->Connect(object);
    } catch (...) {
        delete wrapper;
        throw;
    }
    // A value object made for this result (a rectangle, a list item, ...) ends with its wrapper.
    if (object->parent() == nullptr && qobject_cast<TAutoValue*>(object) != nullptr) {
        // Done only after Connect has succeeded. As a child of the wrapper any earlier, the object
        // would die with it in the catch above, and ResultValue's own catch would then touch a
        // deleted object.
        object->setParent(wrapper);
    }
    return new TAutoObjectDispatch(wrapper, true);
}

// Turns a value from the program into one for the script. Object pointers become counted
// dispatchers or, if they cannot be wrapped, an empty value; the rest goes through ScriptValueOf.
QVariant TAutoObjectDispatch::ResultValue(const QVariant& value)
{
    if (!value.isValid()) {
        return {};
    }
    if (value.metaType().flags().testFlag(QMetaType::PointerToQObject)) {
        // The variant stores the pointer itself, so constData() is the address of that pointer.
        // Reading it this way works for pointers to classes derived from QObject as well.
        QObject* object = *static_cast<QObject* const*>(value.constData());
        TAutoObjectDispatch* dispatch = nullptr;
        try {
            dispatch = WrapObject(object);
        } catch (...) {
            // A value object nobody received would be lost.
            if (object != nullptr && object->parent() == nullptr && qobject_cast<TAutoValue*>(object) != nullptr) {
                delete object;
            }
            throw;
        }
        if (dispatch == nullptr) {
            // No wrapper took the object over. A value object without a parent has no owner left
            // and is deleted; objects with a parent, and those that are no TAutoValue, are left
            // alone.
            if (object != nullptr && object->parent() == nullptr && qobject_cast<TAutoValue*>(object) != nullptr) {
                delete object;
            }
            return {};
        }
        // The TDispatchRef in the variant holds a count, so the dispatcher lives at least as long
        // as the script's copy of the result.
        return QVariant::fromValue(TDispatchRef(dispatch));
    }
    return ScriptValueOf(value);
}

HRESULT TAutoObjectDispatch::Invoke(
    int dispId, std::uint16_t flags, const TDispParams& params, QVariant* result, TExcepInfo* excepInfo)
{
    // A handler of the program that the member sets off (a menu item's Click, an edit's change)
    // fails towards the script, while the page waits, rather than in a box.
    const TForwardedCall call;
    // The member runs while call is the innermost one, so a failure that a handler passes to
    // PassFailureToScript meanwhile is recorded there.
    const HRESULT code = InvokeMember(dispId, flags, params, result, excepInfo);
    // Failure codes are negative. An error of the member itself goes back as it is; only a call
    // that succeeded while a handler failed is turned into an exception below.
    if (code < 0 || !call.Failed()) {
        return code;
    }
    if (result != nullptr) {
        *result = QVariant();
    }
    if (excepInfo != nullptr) {
        excepInfo->Source = dispatcherSource;
        excepInfo->Description = call.Failure();
        excepInfo->Code = E_FAIL;
    }
    return DISP_E_EXCEPTION;
}

namespace {
// A property put carries its value as the one named argument DISPID_PROPERTYPUT and nothing else.
HRESULT checkPutArguments(const TDispParams& params)
{
    // The missing or misplaced value is tested first. A put with the right named value and
    // positional arguments beside it, as for an indexed property, gets DISP_E_BADPARAMCOUNT.
    if (params.Named.size() != 1 || params.Named[0].first != DISPID_PROPERTYPUT) {
        return DISP_E_MEMBERNOTFOUND;
    }
    return params.Positional.isEmpty() ? S_OK : DISP_E_BADPARAMCOUNT;
}

HRESULT checkNoArguments(const TDispParams& params)
{
    return params.Positional.isEmpty() && params.Named.isEmpty() ? S_OK : DISP_E_BADPARAMCOUNT;
}

// The arguments of a call in parameter order: positional ones take the first parameters, named
// ones their own; each parameter exactly once.
HRESULT arrangeArguments(const TDispParams& params, int count, std::vector<QVariant>* arguments)
{
    // Tested first because the loops below rely on it: there can be no more positional arguments
    // than parameters. As the total is exact and no place is filled twice, no parameter is left
    // without a value at the end.
    if (params.Positional.size() + params.Named.size() != count) {
        return DISP_E_BADPARAMCOUNT;
    }
    arguments->assign(static_cast<std::size_t>(count), QVariant());
    std::vector<bool> given(static_cast<std::size_t>(count), false);
    for (qsizetype i = 0; i < params.Positional.size(); ++i) {
        (*arguments)[static_cast<std::size_t>(i)] = params.Positional[i];
        given[static_cast<std::size_t>(i)] = true;
    }
    // For three parameters, positional {a} with named {2: c, 1: b} gives a, b, c. Naming position
    // 0 as well is refused, since a already fills it.
    for (const auto& [position, value] : params.Named) {
        if (position < 0 || position >= count) {
            return DISP_E_PARAMNOTFOUND;
        }
        if (given[static_cast<std::size_t>(position)]) {
            return DISP_E_BADPARAMCOUNT;
        }
        (*arguments)[static_cast<std::size_t>(position)] = value;
        given[static_cast<std::size_t>(position)] = true;
    }
    return S_OK;
}
} // namespace

HRESULT TAutoObjectDispatch::InvokeMember(
    int dispId, std::uint16_t flags, const TDispParams& params, QVariant* result, TExcepInfo* excepInfo)
{
    const int index = dispId - 100;
    if (index < 0 || index >= static_cast<int>(FMembers.size())) {
        return DISP_E_MEMBERNOTFOUND;
    }
    // FMembers holds pointers to its records, so this reference stays good even if the call leads
    // to a further look-up that makes the vector grow.
    const TMember& member = *FMembers[static_cast<std::size_t>(index)];
    // Only a put is told apart. With any other flags a property is read and a method is called, so
    // the caller need not know which of the two a name stands for.
    const bool isPut = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    if (result != nullptr) {
        *result = QVariant();
    }
    try {
        QObject* instance = member.Instance.data();
        // The member's object has died since the look-up. The script gets an exception with a
        // message, not the plain "not found" of an unknown number.
        if (instance == nullptr) {
            throw EPelmorError(QStringLiteral("The object of this member no longer exists"));
        }
        switch (member.Kind) {
        case TMemberKind::mkProperty:
            // A published property is reached through the functions in its row, not through the
            // instance's meta-object.
            if (member.Published != nullptr) {
                return InvokePublished(*member.Published, instance, isPut, params, result);
            }
            return InvokeProperty(instance->metaObject()->property(member.Index), instance, isPut, params, result);
        case TMemberKind::mkComponent:
            return isPut ? DISP_E_MEMBERNOTFOUND : InvokeComponent(member, params, result);
        case TMemberKind::mkMethod:
            return isPut ? DISP_E_MEMBERNOTFOUND : InvokeMethod(member.Index, instance, params, result);
        case TMemberKind::mkNone:
            break;
        }
        return DISP_E_MEMBERNOTFOUND;
    } catch (const std::exception& error) {
        if (excepInfo != nullptr) {
            excepInfo->Source = dispatcherSource;
            excepInfo->Description = messageOf(error);
            excepInfo->Code = E_FAIL;
        }
        return DISP_E_EXCEPTION;
    }
}

HRESULT TAutoObjectDispatch::InvokeProperty(
    const QMetaProperty& property, QObject* instance, bool isPut, const TDispParams& params, QVariant* result)
{
    // A put checks its arguments before it asks whether the property is writable, so a malformed
    // put gets an error code even on a read-only property.
    if (isPut) {
        if (const HRESULT check = checkPutArguments(params); check != S_OK) {
            return check;
        }
        if (!property.isWritable()) {
            throw EPelmorError(QStringLiteral("Property %1 is read-only").arg(QLatin1String(property.name())));
        }
        const QVariant value = ConvertScriptValue(params.Named[0].second, property.metaType(), property.isEnumType());
        if (!property.write(instance, value)) {
            throw EPelmorError(QStringLiteral("Property %1 cannot be written").arg(QLatin1String(property.name())));
        }
        return S_OK;
    }
    if (const HRESULT check = checkNoArguments(params); check != S_OK) {
        return check;
    }
    QVariant value = property.read(instance);
    // Scripts receive an enumeration as its number; a put takes the way back through
    // ConvertScriptValue, which is told that the target is an enumeration.
    if (property.isEnumType() && value.isValid()) {
        value = value.toInt();
    }
    SetResult(result, value);
    return S_OK;
}

HRESULT TAutoObjectDispatch::InvokeComponent(const TMember& member, const TDispParams& params, QVariant* result)
{
    if (const HRESULT check = checkNoArguments(params); check != S_OK) {
        return check;
    }
    // The owner can still be alive when one of its components has been deleted, so the check in
    // InvokeMember is not enough.
    if (!member.Component) {
        throw EPelmorError(QStringLiteral("The component of this name no longer exists"));
    }
    // The bare pointer is enough here: SetResult passes it to ResultValue, which wraps it for the
    // script.
    SetResult(result, QVariant::fromValue(member.Component.data()));
    return S_OK;
}

HRESULT
TAutoObjectDispatch::InvokeMethod(int methodIndex, QObject* instance, const TDispParams& params, QVariant* result)
{
    const QMetaMethod method = instance->metaObject()->method(methodIndex);
    const int count = method.parameterCount();
    std::vector<QVariant> arguments;
    if (const HRESULT check = arrangeArguments(params, count, &arguments); check != S_OK) {
        return check;
    }
    // Each argument converted to its parameter's type; the call reads them through argv.
    std::vector<QVariant> storage;
    // argv points into the elements of storage. Without the reserved room a later push_back could
    // move them and leave the earlier pointers dangling.
    storage.reserve(static_cast<std::size_t>(count));
    // Qt expects the place for the return value in argv[0] and the arguments from argv[1] on,
    // hence one more entry than there are parameters.
    std::vector<void*> argv(static_cast<std::size_t>(count) + 1, nullptr);
    for (int i = 0; i < count; ++i) {
        const QMetaType type = method.parameterMetaType(i);
        storage.push_back(ConvertScriptValue(
            arguments[static_cast<std::size_t>(i)], type, type.flags().testFlag(QMetaType::IsEnumeration)));
        argv[static_cast<std::size_t>(i) + 1] = storage.back().data();
    }
    const QMetaType returnType = method.returnMetaType();
    QVariant returned;
    // A void method leaves argv[0] null and returned invalid, which ResultValue turns into an
    // empty value.
    if (returnType.isValid() && returnType.id() != QMetaType::Void) {
        // Builds a default value of the return type, which the call then overwrites in place;
        // data() needs it to exist first.
        returned = QVariant(returnType);
        argv[0] = returned.data();
    }
    // Runs the method directly in this thread and returns when it is done, so arguments and return
    // value only have to live until the next line.
    QMetaObject::metacall(instance, QMetaObject::InvokeMetaMethod, methodIndex, argv.data());
    SetResult(result, returned);
    return S_OK;
}

HRESULT TAutoObjectDispatch::InvokePublished(
    const TPublishedPropertyRec& row, QObject* instance, bool isPut, const TDispParams& params, QVariant* result)
{
    if (isPut) {
        if (const HRESULT check = checkPutArguments(params); check != S_OK) {
            return check;
        }
        // A row without a Write function marks a read-only property. The script gets the same
        // message as for a read-only property of the instance itself.
        if (row.Write == nullptr) {
            throw EPelmorError(QStringLiteral("Property %1 is read-only").arg(QLatin1String(row.Name)));
        }
        row.Write(instance, ConvertScriptValue(params.Named[0].second, PublishedMetaType(row.Type), false));
        return S_OK;
    }
    if (const HRESULT check = checkNoArguments(params); check != S_OK) {
        return check;
    }
    SetResult(result, row.Read(instance));
    return S_OK;
}

void TAutoObjectDispatch::SetResult(QVariant* result, const QVariant& value)
{
    // Converted even when the caller wants no result: an object result is wrapped (and counted) alike.
    const QVariant converted = ResultValue(value);
    if (result != nullptr) {
        *result = converted;
    }
}

// ---- TForwardedCall ----------------------------------------------------------------------------

namespace {
// The head of a chain of calls in progress, linked through FOuter; null when no script call is
// running.
TForwardedCall* innermostCall = nullptr;
} // namespace

// Calls can nest, as when a handler set off by a script leads to another Invoke. Each records its
// own failure, and the destructor makes the outer one current again, so these objects must end in
// the reverse order of their start, as local variables do.
TForwardedCall::TForwardedCall()
    : FOuter(innermostCall)
{
    innermostCall = this;
}

TForwardedCall::~TForwardedCall()
{
    innermostCall = FOuter;
}

void TForwardedCall::ThrowIfFailed() const
{
    if (FFailed) {
        throw EPelmorError(FFailure);
    }
}

// True means that the script will be told; false means that no call is running and the message is
// still the caller's to report.
bool PassFailureToScript(const QString& message)
{
    if (innermostCall == nullptr) {
        return false;
    }
    // Only the first failure of a call is kept. Later ones are dropped, but still count as passed
    // on.
    if (!innermostCall->FFailed) {
        innermostCall->FFailed = true;
        innermostCall->FFailure = message;
    }
    return true;
}
