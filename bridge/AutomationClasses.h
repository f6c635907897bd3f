#pragma once

// The bridge's class model and class map. The model names each of the program's objects by the
// role it plays (TObject, TComponent, TControl, TWinControl, TApplication, ...): the class tree,
// the Qt classes that play a role and the program's own classes that the program adds. The class
// map pairs classes of the model with the wrappers of their objects.

#include <QList>
#include <QObject>
#include <QString>

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

class QWidget;
class TObjectWrapper;

// ---- The class model -------------------------------------------------------------------------

// One class of the bridge's class model: a name and a parent.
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

// The dynamic property by which an object names its class of the model itself (ClassOfObject).
constexpr char ObjectClassProperty[] = "pelmorClass";

// The model class of that name (exact letter case), or null.
TClass FindAutoClass(const QString& name);
// The model class of that name; raises EPelmorError when the model has none.
TClass AutoClass(const QString& name);
// Adds a class to the model: a class of the program's own (its settings form, a derived grid),
// which its objects then play under their Qt class name. Defining an existing name again with
// the same parent returns it; with another parent it fails.
TClass DefineAutoClass(const QString& name, TClass parent);
// The model class of an object. In this order: the object's dynamic property
// ObjectClassProperty naming a model class; the first class of its Qt class chain whose name is
// a model class (the program's classes that it defined, the browser TWebBrowser); the first Qt
// class with a role (QTableWidget -> TStringGrid, QMenu -> TPopupMenu, QWidget -> TWinControl,
// QObject -> TComponent, ...), where a label decides by what it is: a caption bound to an edit
// (its buddy) is a TBoundLabel and that edit a TLabeledEdit, a label that shows a link a
// TLinkLabel, one that shows a picture a TImage. Null for null.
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

// ---- The class map ---------------------------------------------------------------------------

// Makes a wrapper of class T, not yet connected to an object.
template <class T> TObjectWrapper* makeWrapper()
{
    return new T;
}

// The class reference of a wrapper: its meta-object (its name and its type information) and
// how one is made.
struct TObjectWrapperClassRec
{
    const QMetaObject* MetaObject;
    TObjectWrapper* (*Make)();
};
using TObjectWrapperClass = const TObjectWrapperClassRec*;

// The one class reference of wrapper class T (&wrapperClass<T> is what the class map holds).
template <class T> inline constexpr TObjectWrapperClassRec wrapperClass{&T::staticMetaObject, &makeWrapper<T>};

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
