#include "bridge/AutomationClasses.h"

#include "bridge/AutomationWrappers.h"
#include "common/PelmorError.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDockWidget>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextDocument>
#include <QWidget>

#include <deque>

// ---- The tables ------------------------------------------------------------------------------

namespace {

using namespace Automation;

struct TClassTreeRowRec
{
    const char* Name;
    const char* Parent; // null for the root
};

struct TQtRoleRec
{
    const char* QtClass;
    const char* Role;
};

// The class tree: each class and its parent, parents first. The program adds its own classes
// (DefineAutoClass).
constexpr TClassTreeRowRec classTree[] = {
    {"TObject", nullptr},
    {"TPersistent", "TObject"},
    {"TInterfacedPersistent", "TPersistent"},
    {"TComponent", "TPersistent"},
    {"TControl", "TComponent"},
    {"TWinControl", "TControl"},
    {"TGraphicControl", "TControl"},
    {"TCustomControl", "TWinControl"},
    {"TScrollingWinControl", "TWinControl"},
    {"TCustomForm", "TScrollingWinControl"},
    {"TForm", "TCustomForm"},
    {"TApplication", "TComponent"},
    {"TScreen", "TComponent"},
    {"TTimer", "TComponent"},
    {"TCustomLabel", "TGraphicControl"},
    {"TLabel", "TCustomLabel"},
    {"TCustomEdit", "TWinControl"},
    {"TEdit", "TCustomEdit"},
    {"TCustomLabeledEdit", "TCustomEdit"},
    {"TLabeledEdit", "TCustomLabeledEdit"},
    {"TBoundLabel", "TCustomLabel"},
    {"TCustomLinkLabel", "TWinControl"},
    {"TLinkLabel", "TCustomLinkLabel"},
    {"TOleControl", "TWinControl"},
    {"TWebBrowser", "TOleControl"},
    {"TCustomMemo", "TCustomEdit"},
    {"TMemo", "TCustomMemo"},
    {"TButtonControl", "TWinControl"},
    {"TButton", "TButtonControl"},
    {"TCustomCheckBox", "TButtonControl"},
    {"TCheckBox", "TCustomCheckBox"},
    {"TCustomGroupBox", "TCustomControl"},
    {"TGroupBox", "TCustomGroupBox"},
    {"TCustomPanel", "TCustomControl"},
    {"TPanel", "TCustomPanel"},
    {"TStatusBar", "TWinControl"},
    {"TCustomListView", "TWinControl"},
    {"TListView", "TCustomListView"},
    {"TListItems", "TPersistent"},
    {"TListItem", "TPersistent"},
    {"TMenu", "TComponent"},
    {"TMainMenu", "TMenu"},
    {"TPopupMenu", "TMenu"},
    {"TMenuItem", "TComponent"},
    {"TCustomGrid", "TCustomControl"},
    {"TDrawGrid", "TCustomGrid"},
    {"TStringGrid", "TDrawGrid"},
    {"TCustomTreeView", "TWinControl"},
    {"TTreeView", "TCustomTreeView"},
    {"TTreeNodes", "TPersistent"},
    {"TTreeNode", "TPersistent"},
    {"TCustomListBox", "TWinControl"},
    {"TListBox", "TCustomListBox"},
    {"TCheckListBox", "TCustomListBox"},
    {"TCustomTabControl", "TWinControl"},
    {"TTabControl", "TCustomTabControl"},
    {"TPageControl", "TCustomTabControl"},
    {"TTabSheet", "TWinControl"},
    {"TCustomTabSet", "TCustomControl"},
    {"TTabSet", "TCustomTabSet"},
    {"TStrings", "TPersistent"},
    {"TStringList", "TStrings"},
    {"TCollection", "TPersistent"},
    {"TCollectionItem", "TPersistent"},
    {"THeaderSections", "TCollection"},
    {"THeaderSection", "TCollectionItem"},
    {"TStatusPanels", "TCollection"},
    {"TStatusPanel", "TCollectionItem"},
    {"TPicture", "TInterfacedPersistent"},
    {"TGraphic", "TInterfacedPersistent"},
    {"TBitmap", "TGraphic"},
    {"TIcon", "TGraphic"},
    {"TRectClass", "TObject"},
    {"TPointClass", "TObject"},
    {"THeaderControl", "TWinControl"},
    {"TImage", "TGraphicControl"},
    {"TGraphicsObject", "TPersistent"},
    {"TFont", "TGraphicsObject"},
    {"TListColumns", "TCollection"},
    {"TListColumn", "TCollectionItem"},
};

// The Qt classes that play a role. The walk up an object's Qt class chain stops at the first one
// listed, so a derived Qt class listed here wins over its base.
constexpr TQtRoleRec qtRoles[] = {
    {"QCoreApplication", "TApplication"},
    {"QScreen", "TScreen"},
    {"QMainWindow", "TForm"},
    {"QDialog", "TForm"},
    {"QTableWidget", "TStringGrid"},
    {"QTableView", "TDrawGrid"},
    {"QTreeWidget", "TListView"},
    {"QListWidget", "TListBox"},
    {"QTabWidget", "TPageControl"},
    {"QTabBar", "TTabSet"},
    {"QHeaderView", "THeaderControl"},
    {"QPlainTextEdit", "TMemo"},
    {"QTextEdit", "TMemo"},
    {"QLineEdit", "TEdit"},
    {"QLabel", "TLabel"},
    {"QPushButton", "TButton"},
    {"QCheckBox", "TCheckBox"},
    {"QGroupBox", "TGroupBox"},
    {"QStatusBar", "TStatusBar"},
    {"QFrame", "TPanel"},
    {"QMenu", "TPopupMenu"},
    {"QMenuBar", "TMainMenu"},
    {"QAction", "TMenuItem"},
    {"QTimer", "TTimer"},
    {"QWidget", "TWinControl"},
    {"QObject", "TComponent"},
};

// The class map: the wrapped class and its wrapper, in the order of registration.
constexpr TClassMapRowRec classMapRows[] = {
    {"TObject", &wrapperClass<TObjectWrapper>},
    {"TApplication", &wrapperClass<TApplicationWrapper>},
    {"TComponent", &wrapperClass<TComponentWrapper>},
    {"TControl", &wrapperClass<TControlWrapper>},
    {"TWinControl", &wrapperClass<TWinControlWrapper>},
    {"TRectClass", &wrapperClass<TRectPointWrapper>},
    {"TPointClass", &wrapperClass<TRectPointWrapper>},
    {"TScreen", &wrapperClass<TScreenWrapper>},
    {"TCollectionItem", &wrapperClass<TCollectionItemWrapper>},
    {"TCollection", &wrapperClass<TCollectionWrapper>},
    {"TTabSheet", &wrapperClass<TTabSheetWrapper>},
    {"TCustomTabControl", &wrapperClass<TCustomTabControlWrapper>},
    {"TCustomGrid", &wrapperClass<TCustomGridWrapper>},
    {"TStringGrid", &wrapperClass<TStringGridWrapper>},
    {"TStrings", &wrapperClass<TStringsWrapper>},
    {"TCustomTreeView", &wrapperClass<TCustomTreeViewWrapper>},
    {"TTreeNodes", &wrapperClass<TTreeNodesWrapper>},
    {"TTreeNode", &wrapperClass<TTreeNodeWrapper>},
    {"TCustomListView", &wrapperClass<TCustomListViewWrapper>},
    {"TListItems", &wrapperClass<TListItemsWrapper>},
    {"TListItem", &wrapperClass<TListItemWrapper>},
    {"THeaderSection", &wrapperClass<THeaderSectionWrapper>},
    {"TStatusPanel", &wrapperClass<TStatusPanelWrapper>},
    {"TMenu", &wrapperClass<TMenuWrapper>},
    {"TMenuItem", &wrapperClass<TMenuItemWrapper>},
    {"TCustomListBox", &wrapperClass<TCustomListboxWrapper>},
    {"TCheckListBox", &wrapperClass<TCheckListBoxWrapper>},
    {"TTabSet", &wrapperClass<TTabSetWrapper>},
    {"TPicture", &wrapperClass<TPictureWrapper>},
    {"TGraphic", &wrapperClass<TGraphicWrapper>},
    {"TBitmap", &wrapperClass<TBitmapWrapper>},
    {"TCustomMemo", &wrapperClass<TMemoWrapper>},
};

} // namespace

// ---- The class model -------------------------------------------------------------------------

TAutoClass::TAutoClass(QString name, const TAutoClass* parent)
    : FName(std::move(name))
    , FParent(parent)
{
}

bool TAutoClass::ClassNameIs(const QString& name) const
{
    return FName.compare(name, Qt::CaseInsensitive) == 0;
}

bool TAutoClass::InheritsFrom(const TAutoClass* aClass) const
{
    for (const TAutoClass* c = this; c != nullptr; c = c->FParent) {
        if (c == aClass) {
            return true;
        }
    }
    return false;
}

namespace {

struct TClassModel
{
    std::deque<TAutoClass> Classes;
    QHash<QString, const TAutoClass*> ByName;
    // Qt classes that play a role, by their class name.
    QHash<QByteArray, const TAutoClass*> ByQtClass;

    const TAutoClass* Add(const QString& name, const QString& parent)
    {
        const TAutoClass* parentClass = parent.isEmpty() ? nullptr : ByName.value(parent);
        if (!parent.isEmpty() && parentClass == nullptr) {
            qFatal("class model: %s is named before its parent %s", qPrintable(name), qPrintable(parent));
        }
        Classes.emplace_back(name, parentClass);
        ByName.insert(name, &Classes.back());
        return &Classes.back();
    }
};

TClassModel& classModel()
{
    static TClassModel model = [] {
        TClassModel m;
        for (const TClassTreeRowRec& row : classTree) {
            m.Add(QString::fromLatin1(row.Name), row.Parent != nullptr ? QString::fromLatin1(row.Parent) : QString());
        }
        for (const TQtRoleRec& row : qtRoles) {
            m.ByQtClass.insert(QByteArray(row.QtClass), m.ByName.value(QString::fromLatin1(row.Role)));
        }
        return m;
    }();
    return model;
}

QPointer<QObject> mainForm;

bool isTabSheet(const QWidget* widget)
{
    const QWidget* stack = widget->parentWidget();
    return qobject_cast<const QStackedWidget*>(stack) != nullptr && stack->parentWidget() != nullptr
           && qobject_cast<const QTabWidget*>(stack->parentWidget()) != nullptr
           && stack->objectName() == QLatin1String("qt_tabwidget_stackedwidget");
}

// Marks an object that the design does not hold.
constexpr char keptOutProperty[] = "pelmorKeptOut";

// An object that owns components of its own: windows and objects that are not widgets.
bool ownsComponents(const QObject* object)
{
    const auto* widget = qobject_cast<const QWidget*>(object);
    return widget == nullptr || widget->isWindow();
}

// A part of the toolkit's own making (a scroll area's viewport, a tab widget's page stack, a
// header): never named by the program, or named by Qt with its "qt_" prefix.
bool isToolkitInternal(const QObject* object)
{
    const QString name = object->objectName();
    return name.isEmpty() || name.startsWith(QLatin1String("qt_"));
}

// The caption label bound to a labelled edit: the label among its siblings whose buddy it is.
const QLabel* captionOf(const QWidget* edit)
{
    const QWidget* parent = edit->parentWidget();
    if (parent == nullptr) {
        return nullptr;
    }
    for (const QObject* sibling : parent->children()) {
        const auto* label = qobject_cast<const QLabel*>(sibling);
        if (label != nullptr && label->buddy() == edit) {
            return label;
        }
    }
    return nullptr;
}

// A label whose text holds a link the user can follow.
bool showsLink(const QLabel* label)
{
    const bool richText = label->textFormat() == Qt::RichText
                          || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    return richText && label->textInteractionFlags().testFlag(Qt::LinksAccessibleByMouse)
           && label->text().contains(QLatin1String("href"), Qt::CaseInsensitive);
}

// No component of its owner: toolkit internals, an edit's caption (a part of the edit, as the
// label of a labelled edit is), and what the program keeps out.
bool isNoComponent(const QObject* object)
{
    if (isToolkitInternal(object) || object->property(keptOutProperty).toBool()) {
        return true;
    }
    const auto* label = qobject_cast<const QLabel*>(object);
    return label != nullptr && label->buddy() != nullptr;
}

// The first class of Qt's own in a widget's class chain (the program's own classes, such as its
// forms and the browser, derive from one).
const QMetaObject* qtClassOf(const QWidget* widget)
{
    const QMetaObject* level = widget->metaObject();
    while (level->superClass() != nullptr && level->className()[0] != 'Q') {
        level = level->superClass();
    }
    return level;
}

// Where the program places controls inside a widget. Qt's containers (a plain widget, a frame, a
// group box, a page stack, a splitter, a dialog, a main window) hold them as children; a tab
// widget holds its pages in its page stack, a scroll area its widget in its viewport. Every other
// widget of Qt (an edit, a list, a tab bar, the browser) is drawn whole by Qt, and what it holds
// (a viewport, a header, scroll buttons) is Qt's own.
QList<const QWidget*> placesOf(const QWidget* widget)
{
    if (const auto* tabs = qobject_cast<const QTabWidget*>(widget)) {
        if (const auto* stack = tabs->findChild<const QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            return {stack};
        }
        return {};
    }
    if (const auto* scrollArea = qobject_cast<const QScrollArea*>(widget)) {
        return {scrollArea->viewport()};
    }
    static const QList<const QMetaObject*> containers = {
        &QWidget::staticMetaObject,
        &QFrame::staticMetaObject,
        &QGroupBox::staticMetaObject,
        &QStackedWidget::staticMetaObject,
        &QSplitter::staticMetaObject,
        &QDialog::staticMetaObject,
        &QMainWindow::staticMetaObject,
        &QDockWidget::staticMetaObject,
    };
    if (containers.contains(qtClassOf(widget))) {
        return {widget};
    }
    return {};
}

// The components among the holder's children and in the places of those that are widgets.
void collectComponents(const QObject* holder, QObjectList* components)
{
    for (QObject* child : holder->children()) {
        const bool component = !isNoComponent(child);
        if (component) {
            components->append(child);
        }
        // Windows and objects that are not widgets own their own; the parts of an edit or a
        // note hold nothing of the design; toolkit internals are passed through.
        const auto* widget = qobject_cast<const QWidget*>(child);
        if (widget == nullptr || widget->isWindow() || !(component || isToolkitInternal(widget))) {
            continue;
        }
        for (const QWidget* place : placesOf(widget)) {
            collectComponents(place, components);
        }
    }
}

void collectControls(const QWidget* widget, QList<QWidget*>* controls)
{
    for (const QWidget* place : placesOf(widget)) {
        for (QObject* child : place->children()) {
            auto* control = qobject_cast<QWidget*>(child);
            if (control == nullptr || control->isWindow()) {
                continue;
            }
            if (isToolkitInternal(control)) {
                collectControls(control, controls);
            } else if (!isNoComponent(control)) {
                controls->append(control);
            }
        }
    }
}

QObject* firstForm()
{
    const QWidgetList topLevel = QApplication::topLevelWidgets();
    TClass formClass = FindAutoClass(QStringLiteral("TCustomForm"));
    for (QWidget* widget : topLevel) {
        if (ClassOfObject(widget)->InheritsFrom(formClass)) {
            return widget;
        }
    }
    return nullptr;
}

struct THandleTable
{
    QHash<int, QPointer<QObject>> Objects;
    // Even numbers from here, as window handles are.
    int Next = 0x00010010;
};

THandleTable& handleTable()
{
    static THandleTable table;
    return table;
}

constexpr char handleProperty[] = "pelmorHandle";

} // namespace

TClass FindAutoClass(const QString& name)
{
    return classModel().ByName.value(name);
}

TClass AutoClass(const QString& name)
{
    TClass result = FindAutoClass(name);
    if (result == nullptr) {
        throw EPelmorError(QStringLiteral("Class '%1' not found").arg(name));
    }
    return result;
}

TClass DefineAutoClass(const QString& name, TClass parent)
{
    TClassModel& model = classModel();
    if (TClass existing = model.ByName.value(name)) {
        if (existing->ClassParent() != parent) {
            throw EPelmorError(QStringLiteral("Class '%1' is already defined with another parent").arg(name));
        }
        return existing;
    }
    model.Classes.emplace_back(name, parent);
    model.ByName.insert(name, &model.Classes.back());
    return &model.Classes.back();
}

TClass ClassOfObject(const QObject* object)
{
    if (object == nullptr) {
        return nullptr;
    }
    const TClassModel& model = classModel();
    const QVariant named = object->property("pelmorClass");
    if (named.isValid()) {
        if (TClass c = model.ByName.value(named.toString())) {
            return c;
        }
    }
    for (const QMetaObject* level = object->metaObject(); level != nullptr; level = level->superClass()) {
        if (TClass c = model.ByName.value(QString::fromLatin1(level->className()))) {
            return c;
        }
    }
    for (const QMetaObject* level = object->metaObject(); level != nullptr; level = level->superClass()) {
        const TAutoClass* c = model.ByQtClass.value(QByteArray(level->className()));
        if (c == nullptr) {
            continue;
        }
        if (level == &QLabel::staticMetaObject) {
            const auto* label = static_cast<const QLabel*>(object);
            if (label->buddy() != nullptr) {
                return model.ByName.value(QStringLiteral("TBoundLabel"));
            }
            if (showsLink(label)) {
                return model.ByName.value(QStringLiteral("TLinkLabel"));
            }
            if (!label->pixmap().isNull()) {
                return model.ByName.value(QStringLiteral("TImage"));
            }
        }
        if (level == &QLineEdit::staticMetaObject && captionOf(static_cast<const QWidget*>(object)) != nullptr) {
            return model.ByName.value(QStringLiteral("TLabeledEdit"));
        }
        if (level == &QWidget::staticMetaObject) {
            const auto* widget = static_cast<const QWidget*>(object);
            if (isTabSheet(widget)) {
                return model.ByName.value(QStringLiteral("TTabSheet"));
            }
            if (widget->isWindow()) {
                return model.ByName.value(QStringLiteral("TForm"));
            }
        }
        return c;
    }
    return model.ByName.value(QStringLiteral("TObject"));
}

QObjectList OwnedComponents(const QObject* object)
{
    QObjectList components;
    if (object == nullptr) {
        return components;
    }
    // The application owns the form the program made; the toolkit's objects that hang on the
    // application object (its style, the engine's profile) are none of the program's.
    if (object == QCoreApplication::instance()) {
        if (QObject* form = ApplicationMainForm()) {
            components.append(form);
        }
        return components;
    }
    // A control inside a window owns nothing: its window owns what it holds.
    if (ownsComponents(object)) {
        collectComponents(object, &components);
    }
    return components;
}

QObject* ComponentOwner(const QObject* object)
{
    if (object == nullptr) {
        return nullptr;
    }
    if (object == ApplicationMainForm()) {
        return QCoreApplication::instance();
    }
    for (QObject* ancestor = object->parent(); ancestor != nullptr; ancestor = ancestor->parent()) {
        if (ownsComponents(ancestor)) {
            return ancestor;
        }
    }
    return nullptr;
}

QList<QWidget*> ChildControls(const QWidget* control)
{
    QList<QWidget*> controls;
    if (control != nullptr) {
        collectControls(control, &controls);
    }
    return controls;
}

QWidget* ParentControl(const QWidget* control)
{
    if (control == nullptr || control->isWindow()) {
        return nullptr;
    }
    QWidget* parent = control->parentWidget();
    while (parent != nullptr && !parent->isWindow() && isToolkitInternal(parent)) {
        parent = parent->parentWidget();
    }
    return parent;
}

void KeepOutOfComponents(std::initializer_list<QObject*> objects)
{
    for (QObject* object : objects) {
        if (object != nullptr) {
            object->setProperty(keptOutProperty, true);
        }
    }
}

void SetApplicationMainForm(QObject* form)
{
    mainForm = form;
}

QObject* ApplicationMainForm()
{
    if (mainForm) {
        return mainForm.data();
    }
    return firstForm();
}

int ScriptHandleOf(QObject* object)
{
    if (object == nullptr) {
        return 0;
    }
    const QVariant given = object->property(handleProperty);
    if (given.isValid()) {
        return given.toInt();
    }
    THandleTable& table = handleTable();
    const int handle = table.Next;
    table.Next += 2;
    table.Objects.insert(handle, object);
    object->setProperty(handleProperty, handle);
    return handle;
}

bool HasScriptHandle(const QObject* object)
{
    return object != nullptr && object->property(handleProperty).isValid();
}

QObject* ObjectOfScriptHandle(int handle)
{
    return handleTable().Objects.value(handle).data();
}

// ---- The class map ---------------------------------------------------------------------------

TAutoRecord::TAutoRecord(TClass aClass, TObjectWrapperClass objWrapper)
    : FClass(aClass)
    , FObjWrapper(objWrapper)
{
}

TObjectWrapperClass TAutoRecord::GetWrapper(TClass aClass) const
{
    return aClass != nullptr && aClass->InheritsFrom(FClass) ? FObjWrapper : nullptr;
}

bool TAutoRecord::Equal(TClass aClass) const
{
    return aClass == FClass;
}

void TClassMap::AddClass(TClass aClass, TObjectWrapperClass objWrapper)
{
    if (aClass == nullptr || objWrapper == nullptr) {
        throw EPelmorError(QStringLiteral("A class map entry needs a class and a wrapper"));
    }
    auto at = FItems.begin();
    for (; at != FItems.end(); ++at) {
        if ((*at)->GetWrapper(aClass) != nullptr) {
            if ((*at)->Equal(aClass)) {
                throw EPelmorError(QStringLiteral("Class '%1', already in class map").arg(aClass->ClassName()));
            }
            break;
        }
    }
    FItems.insert(at, std::make_unique<TAutoRecord>(aClass, objWrapper));
}

void TClassMap::RemoveClass(TClass aClass, TObjectWrapperClass objWrapper)
{
    for (auto i = static_cast<std::ptrdiff_t>(FItems.size()) - 1; i >= 0; --i) {
        const TAutoRecord& record = *FItems[static_cast<std::size_t>(i)];
        if (record.Equal(aClass) && record.GetWrapper(aClass) == objWrapper) {
            FItems.erase(FItems.begin() + i);
        }
    }
}

TObjectWrapperClass TClassMap::FindObjectWrapper(TClass aClass) const
{
    for (const auto& record : FItems) {
        if (TObjectWrapperClass wrapper = record->GetWrapper(aClass)) {
            return wrapper;
        }
    }
    return nullptr;
}

int TClassMap::IndexOf(TClass aClass) const
{
    for (std::size_t i = 0; i < FItems.size(); ++i) {
        if (FItems[i]->Equal(aClass)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

TClassMap& GetClassMap()
{
    // Registered here on first use rather than by a static initialiser, which the linker drops
    // from a static library when nothing refers to its object file.
    static TClassMap* map = [] {
        auto* m = new TClassMap;
        RegisterAutomationClasses(*m);
        return m;
    }();
    return *map;
}

std::span<const TClassMapRowRec> ClassMapRows()
{
    return classMapRows;
}

void RegisterAutomationClasses(TClassMap& map)
{
    for (const TClassMapRowRec& row : classMapRows) {
        map.AddClass(AutoClass(QString::fromLatin1(row.ClassName)), row.Wrapper);
    }
}
