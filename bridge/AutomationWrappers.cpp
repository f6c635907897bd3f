/*
 * Carries out the properties and methods a script uses on program objects by forwarding each to
 * the Qt widget, action or value object behind a wrapper. Connect stores the object, and later
 * calls fetch it through Target, which raises an error once the object is gone, or through
 * TargetAs where a particular type is needed. What has no QObject of its own, such as a rectangle,
 * a tree node or a picture's bitmap, is returned as a new value object made without a parent.
 * Class questions go to the bridge's class model, and index errors share one message.
 */
#include "bridge/AutomationWrappers.h"

#include "bridge/AutomationMembers.h"
#include "bridge/AutomationValues.h"
#include "common/PelmorError.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>

namespace {

[[noreturn]] void throwIndex(int index)
{
    throw EPelmorError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

// Checks the index before at(), which must not be called out of range: a list of three accepts 0
// to 2, and an empty list accepts nothing.
template <class T> T* itemAt(const QList<T*>& list, int index)
{
    if (index < 0 || index >= list.size()) {
        throwIndex(index);
    }
    return list.at(index);
}

// Asks the class model and not Qt's own inheritance, so className is a class name the script
// knows, such as TControl, and not a Qt class.
bool inheritsClass(const QObject* object, const char* className)
{
    return ClassOfObject(object)->InheritsFrom(AutoClass(QString::fromLatin1(className)));
}

// The forms of the program: its top-level widgets that play a form, the main form first.
QList<QWidget*> programForms()
{
    // The list is built afresh on every call, so a form's index holds only until forms are made or
    // deleted.
    QList<QWidget*> forms;
    QObject* mainForm = ApplicationMainForm();
    // The main form goes in without the class test below; a null or non-widget main form is left
    // out.
    if (auto* mainWidget = qobject_cast<QWidget*>(mainForm)) {
        forms.append(mainWidget);
    }
    const QWidgetList topLevel = QApplication::topLevelWidgets();
    for (QWidget* widget : topLevel) {
        // The main form is already in the list; without the first test it would be counted twice.
        if (widget != mainForm && inheritsClass(widget, "TCustomForm")) {
            forms.append(widget);
        }
    }
    return forms;
}

// An invalid rectangle (no width or no height) may still carry a position. It is replaced by the
// null rectangle at (0, 0), so that the script gets zeros for something not shown.
QRect zeroRectIfInvalid(const QRect& rect)
{
    return rect.isValid() ? rect : QRect();
}

// The last command number given out, shared by all menus. It is raised before use, so the first
// action asked gets 1.
int commandCounter = 0;

// Gives an action its number on the first request and keeps it in a dynamic property of the
// action, so later requests return the same number. Numbers follow the order of asking, not the
// place in the menu.
int commandOf(QAction* action)
{
    QVariant command = action->property("pelmorCommand");
    if (!command.isValid()) {
        command = ++commandCounter;
        action->setProperty("pelmorCommand", command);
    }
    return command.toInt();
}

// Searches depth first, an action before its submenu. Comparing goes through commandOf, so the
// search also numbers the actions it passes: in untouched menus File (Open, Save) and Edit, with
// the counter at 0, a search for 3 numbers File 1 and Open 2 and returns Save as 3, while Edit
// gets no number yet.
QAction* findCommand(const QList<QAction*>& actions, int command)
{
    for (QAction* action : actions) {
        if (commandOf(action) == command) {
            return action;
        }
        if (action->menu() != nullptr) {
            if (QAction* found = findCommand(action->menu()->actions(), command)) {
                return found;
            }
        }
    }
    return nullptr;
}

// Goes through the objects the action has been added to and takes the first that is a QMenu. Menu
// bars and tool bars are not QMenus, so an action placed only on those has no containing menu and
// gives null.
QMenu* containingMenu(const QAction* action)
{
    const QObjectList owners = action->associatedObjects();
    for (QObject* owner : owners) {
        if (auto* menu = qobject_cast<QMenu*>(owner)) {
            return menu;
        }
    }
    return nullptr;
}

} // namespace

// ---- TObjectWrapper --------------------------------------------------------------------------

TObjectWrapper::TObjectWrapper(QObject* parent)
    : QObject(parent)
{
}

TObjectWrapper::~TObjectWrapper() = default;

void TObjectWrapper::Connect(QObject* object)
{
    FObject = object;
}

QObject* TObjectWrapper::Target() const
{
    // The target may be deleted while the script still holds the wrapper. Methods that return a
    // fixed or global value call Target just for this check, so they fail in the same way as the
    // others.
    if (!FObject) {
        throw EPelmorError(QStringLiteral("The wrapped object no longer exists"));
    }
    return FObject.data();
}

// Builds the error for a target of the wrong type: the wrapper's Qt class name, the target's class
// as the script knows it, and the type that was expected. A target already deleted raises the
// error of Target instead.
void TObjectWrapper::throwWrongTarget(const char* expected) const
{
    throw EPelmorError(QStringLiteral("%1 cannot forward to %2: it is not a %3")
                           .arg(QLatin1String(metaObject()->className()),
                                ClassOfObject(Target())->ClassName(),
                                QLatin1String(expected)));
}

QString TObjectWrapper::ParentClass() const
{
    const TAutoClass* parent = ClassOfObject(Target())->ClassParent();
    // The root class has no parent and gives an empty text.
    return parent != nullptr ? parent->ClassName() : QString();
}

QString TObjectWrapper::ClassName() const
{
    return ClassOfObject(Target())->ClassName();
}

// Walks from the target's own class up to the root, so the object's own class name counts as a
// match. The parameter hides the method of the same name here.
bool TObjectWrapper::InheritsFrom(const QString& ClassName) const
{
    for (TClass c = ClassOfObject(Target()); c != nullptr; c = c->ClassParent()) {
        if (c->ClassNameIs(ClassName)) {
            return true;
        }
    }
    return false;
}

namespace Automation {

// ---- Components ------------------------------------------------------------------------------

int TComponentWrapper::GetComponentCount() const
{
    return static_cast<int>(OwnedComponents(Target()).size());
}

int TComponentWrapper::GetComponentIndex() const
{
    QObject* owner = ComponentOwner(Target());
    // The position in the owner's list, which is the number GetComponent of the owner takes; -1
    // for an object without an owner.
    return owner != nullptr ? static_cast<int>(OwnedComponents(owner).indexOf(Target())) : -1;
}

int TComponentWrapper::GetDesignInfo() const
{
    Target();
    return 0;
}

QObject* TComponentWrapper::GetOwner() const
{
    return ComponentOwner(Target());
}

QObject* TComponentWrapper::GetComponent(int Index) const
{
    return itemAt(OwnedComponents(Target()), Index);
}

QObject* TComponentWrapper::FindComponent(const QString& AName) const
{
    // Unnamed components have an empty objectName, so without this test an empty name would find
    // the first of them.
    if (AName.isEmpty()) {
        return nullptr;
    }
    const QObjectList components = OwnedComponents(Target());
    for (QObject* component : components) {
        // Letter case is ignored; if several names match, the first in the owner's order is
        // returned.
        if (component->objectName().compare(AName, Qt::CaseInsensitive) == 0) {
            return component;
        }
    }
    return nullptr;
}

void TApplicationWrapper::Connect(QObject* object)
{
    // The null test is needed on its own: instance() is itself null while no application object
    // exists, and null would then pass the comparison.
    if (object == nullptr || object != QCoreApplication::instance()) {
        throw EPelmorError(
            QStringLiteral("Automation wrapper for the Application can only be created with a TApplication"));
    }
    TComponentWrapper::Connect(object);
}

int TApplicationWrapper::GetHandle() const
{
    return ScriptHandleOf(Target());
}

QObject* TApplicationWrapper::GetMainForm() const
{
    Target();
    const QList<QWidget*> forms = programForms();
    // Without a main form this is the first other form found, and null when there is none at all.
    return forms.isEmpty() ? nullptr : forms.first();
}

QString TApplicationWrapper::GetExeName() const
{
    Target();
    // The program's file name: where it is installed (the user's folders) is not the page's.
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

QObject* TApplicationWrapper::GetScreen() const
{
    Target();
    return QGuiApplication::primaryScreen();
}

QObject* TApplicationWrapper::GetObjFromHandle(int Handle) const
{
    Target();
    // Only a control owns a window; the application's and a menu's handles find none.
    QObject* object = ObjectOfScriptHandle(Handle);
    // An unknown handle and a handle of something that is not a control both give null, not an
    // error.
    return object != nullptr && inheritsClass(object, "TControl") ? object : nullptr;
}

// ---- Controls --------------------------------------------------------------------------------

bool TControlWrapper::GetEnabled() const
{
    return TargetAs<QWidget>()->isEnabled();
}

// Sets the control's own state. GetEnabled reads the effective one, so a control enabled inside a
// disabled parent still reads as disabled.
void TControlWrapper::SetEnabled(bool value)
{
    TargetAs<QWidget>()->setEnabled(value);
}

QObject* TControlWrapper::GetParent() const
{
    return ParentControl(TargetAs<QWidget>());
}

QString TControlWrapper::GetText() const
{
    return ControlText(TargetAs<QWidget>());
}

void TControlWrapper::SetText(const QString& value)
{
    SetControlText(TargetAs<QWidget>(), value);
}

bool TControlWrapper::GetVisible() const
{
    // Tests the control's own hidden state and not isVisible, which would also be false for a
    // control whose form is not on the screen.
    return !TargetAs<QWidget>()->isHidden();
}

void TControlWrapper::SetVisible(bool value)
{
    TargetAs<QWidget>()->setVisible(value);
}

int TWinControlWrapper::GetHandle() const
{
    return ScriptHandleOf(TargetAs<QWidget>());
}

int TWinControlWrapper::GetControlCount() const
{
    return static_cast<int>(ChildControls(TargetAs<QWidget>()).size());
}

// Finds the topmost shown child without a window of its own at the point; children that are a
// TWinControl are passed over, even when they cover it. Geometry is measured in the child's Qt
// parent, so X and Y are too.
QObject* TWinControlWrapper::ControlAtPos(int X, int Y) const
{
    const QList<QWidget*> controls = ChildControls(TargetAs<QWidget>());
    // The last child is drawn on top.
    for (auto i = controls.size() - 1; i >= 0; --i) {
        QWidget* control = controls.at(i);
        if (control->isHidden() || inheritsClass(control, "TWinControl")) {
            continue;
        }
        if (control->geometry().contains(X, Y)) {
            return control;
        }
    }
    return nullptr;
}

QObject* TWinControlWrapper::GetControls(int Index) const
{
    return itemAt(ChildControls(TargetAs<QWidget>()), Index);
}

bool TWinControlWrapper::HandleAllocated() const
{
    // A control has its handle once it has been made for the screen (shown with its form) or
    // its handle has been read.
    QWidget* control = TargetAs<QWidget>();
    return control->testAttribute(Qt::WA_WState_Created) || HasScriptHandle(control);
}

// Deletes the wrapped rectangle or point together with the wrapper, so the value must be made for
// this wrapper alone and nothing else may delete it.
TRectPointWrapper::~TRectPointWrapper()
{
    delete Object();
}

int TScreenWrapper::GetFormCount() const
{
    Target();
    return static_cast<int>(programForms().size());
}

QObject* TScreenWrapper::GetForm(int Index) const
{
    Target();
    // Uses the same list as GetFormCount, so valid indexes run from 0 to the count less one, with
    // the main form first when there is one.
    return itemAt(programForms(), Index);
}

// ---- Collections -----------------------------------------------------------------------------

int TCollectionItemWrapper::GetIndex() const
{
    return TargetAs<TCollectionItem>()->Index();
}

int TCollectionItemWrapper::GetID() const
{
    return TargetAs<TCollectionItem>()->ID();
}

int TCollectionWrapper::GetCount() const
{
    return TargetAs<TCollection>()->Count();
}

QObject* TCollectionWrapper::GetItems(int Index) const
{
    // Each read makes a new item object for the same position, so two reads of one index give
    // different objects.
    return TargetAs<TCollection>()->Item(Index);
}

// ---- Tabs ------------------------------------------------------------------------------------

int TTabSheetWrapper::GetTabIndex() const
{
    auto* page = TargetAs<QWidget>();
    // A QTabWidget keeps its pages in an inner stacked widget, so the tab widget is the page's
    // grandparent and not its parent.
    QWidget* stack = page->parentWidget();
    auto* tabs = stack != nullptr ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    if (tabs == nullptr) {
        return -1;
    }
    const int index = tabs->indexOf(page);
    // A page that is not in the tab widget or whose tab is hidden has no place among the shown
    // tabs.
    if (index < 0 || !tabs->isTabVisible(index)) {
        return -1;
    }
    // Counts the shown tabs before the page. With tabs A, B (hidden) and C, the page of C has the
    // Qt index 2 but the result is 1.
    int shown = 0;
    for (int i = 0; i < index; ++i) {
        if (tabs->isTabVisible(i)) {
            ++shown;
        }
    }
    return shown;
}

namespace {

// Accepts a bare tab bar or a tab widget, whose own bar is returned; any other control raises an
// error.
QTabBar* tabBarOf(QObject* object)
{
    if (auto* bar = qobject_cast<QTabBar*>(object)) {
        return bar;
    }
    if (auto* tabs = qobject_cast<QTabWidget*>(object)) {
        return tabs->tabBar();
    }
    throw EPelmorError(QStringLiteral("%1 has no tabs").arg(ClassOfObject(object)->ClassName()));
}

} // namespace

QObject* TCustomTabControlWrapper::GetTabs() const
{
    return new TTabTexts(tabBarOf(Target()));
}

// Gives a tab's rectangle in the coordinates of the wrapped control. An index without a shown tab
// gives a zero rectangle and not an index error.
QObject* TCustomTabControlWrapper::GetTabRect(int Index) const
{
    QObject* control = Target();
    QTabBar* bar = tabBarOf(control);
    QRect rect = zeroRectIfInvalid(bar->tabRect(Index));
    // tabRect measures from the bar, so for a tab widget the bar's position is added: with the bar
    // at (0, 200), a tab at (60, 0) moves to (60, 200). The cast holds because a target other than
    // the bar itself must be a QTabWidget here.
    if (rect.isValid() && control != bar) {
        rect.translate(bar->mapTo(static_cast<QWidget*>(control), QPoint(0, 0)));
    }
    return new TRectClass(rect);
}

// ---- Grids -----------------------------------------------------------------------------------

QObject* TCustomGridWrapper::GetCellRect(int ACol, int ARow) const
{
    auto* grid = TargetAs<QTableView>();
    QRect rect;
    if (grid->model() != nullptr) {
        // The script names the column first, the Qt model the row first. An index outside the
        // model is invalid and leaves the rectangle zero.
        const QModelIndex index = grid->model()->index(ARow, ACol);
        if (index.isValid()) {
            rect = zeroRectIfInvalid(grid->visualRect(index));
        }
    }
    if (rect.isValid()) {
        // visualRect measures from the viewport, which starts after the headers. With only a
        // header column 30 wide and a header row 20 high before it, a cell at (0, 0) moves to (30,
        // 20).
        rect.translate(grid->viewport()->mapTo(grid, QPoint(0, 0)));
    }
    return new TRectClass(rect);
}

QString TStringGridWrapper::GetCells(int ACol, int ARow) const
{
    auto* grid = TargetAs<QTableWidget>();
    // Checked here because item() gives null both for a bad position and for a cell never filled;
    // the first is an error, the second reads as an empty text. The headers are not part of the
    // count.
    if (ACol < 0 || ARow < 0 || ACol >= grid->columnCount() || ARow >= grid->rowCount()) {
        throw EPelmorError(QStringLiteral("Grid index out of range"));
    }
    const QTableWidgetItem* item = grid->item(ARow, ACol);
    return item != nullptr ? item->text() : QString();
}

// ---- Lists of texts --------------------------------------------------------------------------

int TStringsWrapper::GetCount() const
{
    return TargetAs<TStrings>()->Count();
}

QString TStringsWrapper::GetStrings(int Index) const
{
    return TargetAs<TStrings>()->Get(Index);
}

QObject* TStringsWrapper::GetObjects(int Index) const
{
    // Our lists carry texts only; the index is still checked.
    TargetAs<TStrings>()->Get(Index);
    return nullptr;
}

int TStringsWrapper::Add(const QString& Item)
{
    return TargetAs<TStrings>()->Add(Item);
}

void TStringsWrapper::Clear()
{
    TargetAs<TStrings>()->Clear();
}

void TStringsWrapper::Delete(int Index)
{
    TargetAs<TStrings>()->Delete(Index);
}

int TStringsWrapper::IndexOf(const QString& Item) const
{
    return TargetAs<TStrings>()->IndexOf(Item);
}

// ---- Trees -----------------------------------------------------------------------------------

QObject* TCustomTreeViewWrapper::GetSelected() const
{
    auto* tree = TargetAs<QTreeWidget>();
    QTreeWidgetItem* item = tree->currentItem();
    // The current item need not be selected: SetFocused moves it without touching the selection.
    // In that case the first selected item is used, and value(0) gives null for an empty
    // selection.
    if (item == nullptr || !item->isSelected()) {
        item = tree->selectedItems().value(0);
    }
    return item != nullptr ? TTreeItem::TreeNode(tree, item) : nullptr;
}

int TTreeNodesWrapper::GetCount() const
{
    return TargetAs<TTreeNodes>()->Count();
}

QObject* TTreeNodesWrapper::GetItem(int Index) const
{
    return TargetAs<TTreeNodes>()->Item(Index);
}

int TTreeNodeWrapper::GetCount() const
{
    // Direct children only, whereas the count of TTreeNodesWrapper runs through the whole tree.
    return TargetAs<TTreeItem>()->Item()->childCount();
}

QString TTreeNodeWrapper::GetText() const
{
    return TargetAs<TTreeItem>()->Item()->text(0);
}

void TTreeNodeWrapper::SetText(const QString& value)
{
    TargetAs<TTreeItem>()->Item()->setText(0, value);
}

int TTreeNodeWrapper::GetSelectedIndex() const
{
    // Tree nodes here carry no image list: no image.
    TargetAs<TTreeItem>()->Item();
    return -1;
}

bool TTreeNodeWrapper::GetSelected() const
{
    return TargetAs<TTreeItem>()->Item()->isSelected();
}

void TTreeNodeWrapper::SetSelected(bool value)
{
    TargetAs<TTreeItem>()->Item()->setSelected(value);
}

bool TTreeNodeWrapper::GetExpanded() const
{
    return TargetAs<TTreeItem>()->Item()->isExpanded();
}

void TTreeNodeWrapper::SetExpanded(bool value)
{
    TargetAs<TTreeItem>()->Item()->setExpanded(value);
}

bool TTreeNodeWrapper::GetHasChildren() const
{
    QTreeWidgetItem* item = TargetAs<TTreeItem>()->Item();
    // A node may show an expand sign by its policy before it has any child; it counts as having
    // children then too.
    return item->childCount() > 0 || item->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator;
}

// True when no ancestor is collapsed or hidden and the node itself is not hidden; being scrolled
// out of view does not matter. If A is expanded and its child B is collapsed, B is visible but the
// children of B are not.
bool TTreeNodeWrapper::GetIsVisible() const
{
    QTreeWidgetItem* item = TargetAs<TTreeItem>()->Item();
    if (item->isHidden()) {
        return false;
    }
    for (QTreeWidgetItem* parent = item->parent(); parent != nullptr; parent = parent->parent()) {
        if (!parent->isExpanded() || parent->isHidden()) {
            return false;
        }
    }
    return true;
}

int TTreeNodeWrapper::GetIndex() const
{
    auto* node = TargetAs<TTreeItem>();
    QTreeWidgetItem* item = node->Item();
    // A top-level item has a null parent(), although it is a child of the tree's invisible root;
    // the root is taken so that such items get an index as well.
    QTreeWidgetItem* parent = item->parent() != nullptr ? item->parent() : node->Tree()->invisibleRootItem();
    return parent->indexOfChild(item);
}

bool TTreeNodeWrapper::GetFocused() const
{
    auto* node = TargetAs<TTreeItem>();
    return node->Tree()->currentItem() == node->Item();
}

void TTreeNodeWrapper::SetFocused(bool value)
{
    auto* node = TargetAs<TTreeItem>();
    QTreeWidgetItem* item = node->Item();
    if (value) {
        // NoUpdate moves the current item and leaves the selection as it is; the plain
        // setCurrentItem would normally select the item too.
        node->Tree()->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    } else if (node->Tree()->currentItem() == item) {
        node->Tree()->setCurrentItem(nullptr, 0, QItemSelectionModel::NoUpdate);
    }
}

// Counts the ancestors: 0 for a top-level node, 2 for a grandchild of one.
int TTreeNodeWrapper::GetLevel() const
{
    int level = 0;
    for (QTreeWidgetItem* parent = TargetAs<TTreeItem>()->Item()->parent(); parent != nullptr;
         parent = parent->parent()) {
        ++level;
    }
    return level;
}

QObject* TTreeNodeWrapper::GetItem(int Index) const
{
    auto* node = TargetAs<TTreeItem>();
    QTreeWidgetItem* item = node->Item();
    // child() would give null for a bad index, and a node object would then be made around no
    // item.
    if (Index < 0 || Index >= item->childCount()) {
        throwIndex(Index);
    }
    return TTreeItem::TreeNode(node->Tree(), item->child(Index));
}

void TTreeNodeWrapper::Expand(bool Recurse)
{
    QTreeWidgetItem* item = TargetAs<TTreeItem>()->Item();
    item->setExpanded(true);
    if (!Recurse) {
        return;
    }
    // The nodes still to be expanded are kept in a list and not on the call stack, so a deep tree
    // needs no recursion. The order in which branches are taken does not affect the result.
    QList<QTreeWidgetItem*> pending{item};
    while (!pending.isEmpty()) {
        QTreeWidgetItem* next = pending.takeLast();
        next->setExpanded(true);
        // The child count is read after the node is expanded, so children added during the
        // expansion are expanded as well.
        for (int i = 0; i < next->childCount(); ++i) {
            pending.append(next->child(i));
        }
    }
}

// ---- List views ------------------------------------------------------------------------------

int TListItemsWrapper::GetCount() const
{
    return TargetAs<TListItems>()->Count();
}

QObject* TListItemsWrapper::GetItem(int Index) const
{
    return TargetAs<TListItems>()->Item(Index);
}

namespace {

// A list item's indent, kept with the item (a Qt list has no indent of its own).
constexpr int indentRole = Qt::UserRole + 0x7E01;

} // namespace

QObject* TListItemWrapper::GetSubItems() const
{
    auto* item = TargetAs<TTreeItem>();
    return new TListSubItems(item->Tree(), item->Item());
}

QString TListItemWrapper::GetCaption() const
{
    return TargetAs<TTreeItem>()->Item()->text(0);
}

void TListItemWrapper::SetCaption(const QString& value)
{
    TargetAs<TTreeItem>()->Item()->setText(0, value);
}

bool TListItemWrapper::GetFocused() const
{
    auto* item = TargetAs<TTreeItem>();
    return item->Tree()->currentItem() == item->Item();
}

void TListItemWrapper::SetFocused(bool value)
{
    auto* item = TargetAs<TTreeItem>();
    if (value) {
        item->Tree()->setCurrentItem(item->Item(), 0, QItemSelectionModel::NoUpdate);
    } else if (item->Tree()->currentItem() == item->Item()) {
        item->Tree()->setCurrentItem(nullptr, 0, QItemSelectionModel::NoUpdate);
    }
}

int TListItemWrapper::GetIndent() const
{
    // An item whose indent was never set has no data under this role and reads as 0.
    return TargetAs<TTreeItem>()->Item()->data(0, indentRole).toInt();
}

void TListItemWrapper::SetIndent(int value)
{
    TargetAs<TTreeItem>()->Item()->setData(0, indentRole, value);
}

int TListItemWrapper::GetIndex() const
{
    auto* item = TargetAs<TTreeItem>();
    QTreeWidgetItem* row = item->Item();
    QTreeWidgetItem* parent = row->parent() != nullptr ? row->parent() : item->Tree()->invisibleRootItem();
    return parent->indexOfChild(row);
}

bool TListItemWrapper::GetSelected() const
{
    return TargetAs<TTreeItem>()->Item()->isSelected();
}

void TListItemWrapper::SetSelected(bool value)
{
    TargetAs<TTreeItem>()->Item()->setSelected(value);
}

// Left and Top are measured from the tree's viewport, below the column header, and change as the
// list scrolls: a row scrolled off the top has a negative Top.
int TListItemWrapper::GetLeft() const
{
    auto* item = TargetAs<TTreeItem>();
    return item->Tree()->visualItemRect(item->Item()).x();
}

int TListItemWrapper::GetTop() const
{
    auto* item = TargetAs<TTreeItem>();
    return item->Tree()->visualItemRect(item->Item()).y();
}

int THeaderSectionWrapper::GetLeft() const
{
    return TargetAs<THeaderSection>()->Left();
}

int THeaderSectionWrapper::GetRight() const
{
    return TargetAs<THeaderSection>()->Right();
}

// ---- Menus -----------------------------------------------------------------------------------

QObject* TMenuWrapper::FindItem(int Index) const
{
    return findCommand(TargetAs<QWidget>()->actions(), Index);
}

int TMenuItemWrapper::GetHandle() const
{
    QMenu* menu = TargetAs<QAction>()->menu();
    // The handle belongs to the submenu the item opens; an item without one has no handle and
    // gives 0.
    return menu != nullptr ? ScriptHandleOf(menu) : 0;
}

int TMenuItemWrapper::GetMenuItemIndex() const
{
    auto* action = TargetAs<QAction>();
    QMenu* menu = containingMenu(action);
    // Separators are actions as well and take up positions, here as in GetCount and GetItems. An
    // item that lies in no QMenu, such as an entry of the menu bar, gives -1.
    return menu != nullptr ? static_cast<int>(menu->actions().indexOf(action)) : -1;
}

int TMenuItemWrapper::GetCount() const
{
    QMenu* menu = TargetAs<QAction>()->menu();
    return menu != nullptr ? static_cast<int>(menu->actions().size()) : 0;
}

int TMenuItemWrapper::GetCommand() const
{
    return commandOf(TargetAs<QAction>());
}

QObject* TMenuItemWrapper::GetParent() const
{
    QMenu* menu = containingMenu(TargetAs<QAction>());
    // The parent is the action that opens the containing menu, since menu items are actions for
    // the script; null at the top level.
    return menu != nullptr ? menu->menuAction() : nullptr;
}

QObject* TMenuItemWrapper::GetItems(int Index) const
{
    QMenu* menu = TargetAs<QAction>()->menu();
    // An item without a submenu has no children, so any index is out of bounds. throwIndex does
    // not return, so menu is set below.
    if (menu == nullptr) {
        throwIndex(Index);
    }
    return itemAt(menu->actions(), Index);
}

void TMenuItemWrapper::Click()
{
    // The item's handler runs under the form's guard; the dispatcher hands its failure back.
    TargetAs<QAction>()->trigger();
}

// ---- List boxes ------------------------------------------------------------------------------

namespace {

// A header item of a check-list box: a caption that cannot be checked or chosen.
constexpr int headerRole = Qt::UserRole + 0x7E02;

// item() gives null outside the list, and the callers use the result without a test, so a bad
// index must raise here.
QListWidgetItem* listItem(QListWidget* list, int index)
{
    if (index < 0 || index >= list->count()) {
        throwIndex(index);
    }
    return list->item(index);
}

} // namespace

bool TCheckListBoxWrapper::GetChecked(int Index) const
{
    // A partly checked item counts as not checked; GetState tells the three states apart.
    return listItem(TargetAs<QListWidget>(), Index)->checkState() == Qt::Checked;
}

int TCheckListBoxWrapper::GetState(int Index) const
{
    // The states are mapped by name because the numbers differ: the script has 1 for checked and 2
    // for partly checked, while Qt has 2 for checked and 1 for partly checked. A plain cast would
    // swap them.
    switch (listItem(TargetAs<QListWidget>(), Index)->checkState()) {
    case Qt::Checked:
        return 1;
    case Qt::PartiallyChecked:
        return 2;
    case Qt::Unchecked:
        break;
    }
    return 0;
}

bool TCheckListBoxWrapper::GetHeader(int Index) const
{
    return listItem(TargetAs<QListWidget>(), Index)->data(headerRole).toBool();
}

bool TCheckListBoxWrapper::GetItemEnabled(int Index) const
{
    return listItem(TargetAs<QListWidget>(), Index)->flags().testFlag(Qt::ItemIsEnabled);
}

void TCheckListBoxWrapper::SetChecked(int Index, bool Value)
{
    listItem(TargetAs<QListWidget>(), Index)->setCheckState(Value ? Qt::Checked : Qt::Unchecked);
}

void TCheckListBoxWrapper::SetState(int Index, int Value)
{
    QListWidgetItem* item = listItem(TargetAs<QListWidget>(), Index);
    switch (Value) {
    case 0:
        item->setCheckState(Qt::Unchecked);
        break;
    case 1:
        item->setCheckState(Qt::Checked);
        break;
    case 2:
        item->setCheckState(Qt::PartiallyChecked);
        break;
    default:
        // Any other number raises before the item is touched, so its state stays as it was.
        throw EPelmorError(QStringLiteral("Invalid check state %1").arg(Value));
    }
}

void TCheckListBoxWrapper::SetHeader(int Index, bool Value)
{
    QListWidgetItem* item = listItem(TargetAs<QListWidget>(), Index);
    item->setData(headerRole, Value);
    // setFlags replaces the whole set, so the present flags are read first and just these two
    // changed; the enabled flag, for instance, is kept.
    Qt::ItemFlags flags = item->flags();
    flags.setFlag(Qt::ItemIsUserCheckable, !Value);
    flags.setFlag(Qt::ItemIsSelectable, !Value);
    item->setFlags(flags);
    if (Value) {
        // Qt draws a check box wherever this role holds a value, even if the item cannot be
        // checked. An empty value removes the box from the header.
        item->setData(Qt::CheckStateRole, QVariant());
    }
}

void TCheckListBoxWrapper::SetItemEnabled(int Index, bool Value)
{
    QListWidgetItem* item = listItem(TargetAs<QListWidget>(), Index);
    Qt::ItemFlags flags = item->flags();
    flags.setFlag(Qt::ItemIsEnabled, Value);
    item->setFlags(flags);
}

QObject* TTabSetWrapper::GetItemRect(int Item) const
{
    // The target is the tab bar itself, so the rectangle needs no shift as it does in GetTabRect.
    return new TRectClass(zeroRectIfInvalid(TargetAs<QTabBar>()->tabRect(Item)));
}

// ---- Pictures --------------------------------------------------------------------------------

QObject* TPictureWrapper::GetBitmap() const
{
    auto* picture = TargetAs<TPicture>();
    // A picture that holds an icon gives an empty bitmap and not null, so the script can still
    // read its members; GetIcon does the same the other way round.
    return new TBitmap(picture->IsIcon() ? QPixmap() : picture->Pixmap());
}

QObject* TPictureWrapper::GetGraphic() const
{
    auto* picture = TargetAs<TPicture>();
    // Unlike GetBitmap and GetIcon, this returns null for an empty picture; otherwise the object's
    // class shows which kind it holds.
    if (picture->Pixmap().isNull()) {
        return nullptr;
    }
    if (picture->IsIcon()) {
        return new TIcon(picture->Pixmap());
    }
    return new TBitmap(picture->Pixmap());
}

int TPictureWrapper::GetHeight() const
{
    return TargetAs<TPicture>()->Pixmap().height();
}

QObject* TPictureWrapper::GetIcon() const
{
    auto* picture = TargetAs<TPicture>();
    return new TIcon(picture->IsIcon() ? picture->Pixmap() : QPixmap());
}

int TPictureWrapper::GetWidth() const
{
    return TargetAs<TPicture>()->Pixmap().width();
}

int TGraphicWrapper::GetHeight() const
{
    return TargetAs<TGraphic>()->Pixmap().height();
}

bool TGraphicWrapper::GetModified() const
{
    TargetAs<TGraphic>();
    return false;
}

bool TGraphicWrapper::GetTransparent() const
{
    // Tells whether the pixmap has an alpha channel, which it may have even if each pixel is
    // opaque.
    return TargetAs<TGraphic>()->Pixmap().hasAlphaChannel();
}

int TGraphicWrapper::GetWidth() const
{
    return TargetAs<TGraphic>()->Pixmap().width();
}

int TBitmapWrapper::GetHandleType() const
{
    TargetAs<TBitmap>();
    return 0;
}

bool TBitmapWrapper::GetMonochrome() const
{
    // An empty pixmap has depth 0 and so does not count as monochrome.
    return TargetAs<TBitmap>()->Pixmap().depth() == 1;
}

int TBitmapWrapper::GetTransparentColor() const
{
    const QPixmap& pixmap = TargetAs<TBitmap>()->Pixmap();
    // An empty pixmap has no pixel to read: the row below would be -1.
    if (pixmap.isNull()) {
        return 0x20000000;
    }
    // The colour is taken from the bottom left pixel.
    const QColor color = pixmap.toImage().pixelColor(0, pixmap.height() - 1);
    // Packs red into the lowest byte, then green, then blue: red 255, green 128, blue 0 gives 255
    // + 128 * 256 = 33023. The alpha value is dropped.
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}

QObject* TMemoWrapper::GetLines() const
{
    auto* memo = TargetAs<QWidget>();
    // TMemoLines accepts any widget, so the two editors it can work with are checked here, before
    // it is made.
    if (qobject_cast<QPlainTextEdit*>(memo) == nullptr && qobject_cast<QTextEdit*>(memo) == nullptr) {
        throw EPelmorError(QStringLiteral("%1 has no lines").arg(ClassOfObject(memo)->ClassName()));
    }
    return new TMemoLines(memo);
}

} // namespace Automation
