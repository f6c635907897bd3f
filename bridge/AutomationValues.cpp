/*
 * Converts values between the script's types and Qt's, and supplies the objects through which a
 * script reads, and in part edits, points, lists, tree items, header sections, status panels,
 * fonts and pictures. ConvertScriptValue takes a script value to the type of a parameter or
 * property, and ScriptValueOf takes a plain result back; both raise EPelmorError for what they
 * cannot carry. The objects over a control keep a reference to it and read it again at each call,
 * so they follow its present state instead of a copy. Indexes are checked against the present
 * count first. Points, rectangles, string lists and pictures hold their own data.
 */
#include "bridge/AutomationValues.h"

#include "bridge/Automation.h"
#include "bridge/AutomationClasses.h"
#include "common/PelmorError.h"

#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabBar>
#include <QTextEdit>
#include <QTreeWidget>

#include <cmath>
#include <limits>
#include <optional>

// ---- Conversion ------------------------------------------------------------------------------

namespace {

// The script's name of a type it knows (Boolean, Integer, Double, String); empty for any other.
QString knownTypeName(int typeId)
{
    switch (typeId) {
    case QMetaType::Bool:
        return QStringLiteral("Boolean");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return QStringLiteral("Integer");
    case QMetaType::Double:
    case QMetaType::Float:
        return QStringLiteral("Double");
    case QMetaType::QString:
        return QStringLiteral("String");
    default:
        return {};
    }
}

// Names a value's type for the error text. The null test comes first because an invalid variant
// has no type name to show.
QString scriptTypeName(const QVariant& value)
{
    if (!value.isValid() || value.isNull() || value.metaType().id() == QMetaType::Nullptr) {
        return QStringLiteral("Null");
    }
    if (const QString known = knownTypeName(value.metaType().id()); !known.isEmpty()) {
        return known;
    }
    if (value.canConvert<TDispatchRef>()) {
        return QStringLiteral("Dispatch");
    }
    return QString::fromLatin1(value.metaType().name());
}

// An enumeration is tested first: a script writes it as a number, so the message says Integer
// instead of the C++ type's name.
QString targetTypeName(QMetaType target, bool isEnum)
{
    if (isEnum) {
        return QStringLiteral("Integer");
    }
    if (const QString known = knownTypeName(target.id()); !known.isEmpty()) {
        return known;
    }
    return QString::fromLatin1(target.name());
}

// A text passed for an int target reads "Could not convert variant of type (String) into type
// (Integer)". Being noreturn, it may end a function that has to return a value.
[[noreturn]] void throwConvert(const QVariant& value, QMetaType target, bool isEnum)
{
    throw EPelmorError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                           .arg(scriptTypeName(value), targetTypeName(target, isEnum)));
}

// Narrower than QVariant::isNull: a variant that has a type but no value does not count as null
// here and is converted by its type.
bool isNullValue(const QVariant& value)
{
    return !value.isValid() || value.metaType().id() == QMetaType::Nullptr;
}

// Bool is left out, so true is not taken for 1 by the integer and real conversions. toBool and
// toText handle Bool themselves.
bool isNumber(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// An integer value, from a whole number or a text that spells one; nothing else.
bool toWhole(const QVariant& value, double* result)
{
    // The number 12.0 passes and 12.5 does not. NaN and the infinities are turned away first, as
    // trunc leaves an infinity equal to itself.
    if (isNumber(value)) {
        const double d = value.toDouble();
        if (!std::isfinite(d) || std::trunc(d) != d) {
            return false;
        }
        *result = d;
        return true;
    }
    // The text must spell an integer: "12" passes, while "12.0" fails although the number 12.0 is
    // accepted above.
    if (value.metaType().id() == QMetaType::QString) {
        bool ok = false;
        const qlonglong n = value.toString().toLongLong(&ok);
        if (!ok) {
            return false;
        }
        *result = static_cast<double>(n);
        return true;
    }
    return false;
}

// A host object for an object parameter: the script's object (unwrapped) when it is of the
// parameter's class, none for null.
QVariant toObject(const QVariant& value, QMetaType target, bool isEnum)
{
    QObject* object = nullptr;
    // The exact type is required as well as canConvert, so a value merely convertible to a
    // reference is refused below.
    if (value.canConvert<TDispatchRef>() && value.metaType() == QMetaType::fromType<TDispatchRef>()) {
        const TDispatchRef ref = value.value<TDispatchRef>();
        QObject* instance = ref ? ref->Instance() : nullptr;
        // A wrapper stands for the Qt object inside it, so that object is the one tested against
        // the parameter's class. An instance that is no wrapper is passed itself.
        auto* wrapper = qobject_cast<TObjectWrapper*>(instance);
        object = wrapper != nullptr ? wrapper->Object() : instance;
        const QMetaObject* expected = target.metaObject();
        // A reference that holds no object is an error, unlike a script null, which skips this
        // branch and yields a null pointer.
        if (object == nullptr || (expected != nullptr && !object->metaObject()->inherits(expected))) {
            throwConvert(value, target, isEnum);
        }
    } else if (!isNullValue(value)) {
        throwConvert(value, target, isEnum);
    }
    // The variant is built with the parameter's own pointer type from the address of the pointer,
    // so that it carries that type and not plain QObject*.
    return QVariant(target, &object);
}

// A number is true unless it is zero, so 0.5 gives true; NaN has no truth value and is refused. Of
// texts only "true" and "false" count, in any letter case: "1" is refused, though the number 1 is
// accepted. An empty result means no conversion, and ConvertScriptValue turns it into the error.
std::optional<QVariant> toBool(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::Bool) {
        return value;
    }
    if (isNumber(value) && !std::isnan(value.toDouble())) {
        return QVariant(value.toDouble() != 0);
    }
    if (value.metaType().id() == QMetaType::QString) {
        const QString text = value.toString();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
            return QVariant(true);
        }
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
            return QVariant(false);
        }
    }
    return std::nullopt;
}

// A whole number of the integer type id (Int for an enumeration, then typed as target when
// the enumeration's type is int-sized), when the value is whole and within the type's range.
std::optional<QVariant> toInteger(const QVariant& value, int id, QMetaType target, bool isEnum)
{
    double whole = 0;
    if (!toWhole(value, &whole)) {
        return std::nullopt;
    }
    constexpr double largestExact = 9007199254740992.0; // 2^53: every whole double up to it is exact
    // The range is tested on the double before the cast, since casting a double outside int's
    // range is undefined. 2147483647 passes; 2147483648 fails here, matches no branch below and
    // ends as no conversion.
    if (id == QMetaType::Int && whole >= std::numeric_limits<int>::min() && whole <= std::numeric_limits<int>::max()) {
        const int n = static_cast<int>(whole);
        // The variant reads the enumeration's bytes straight from n, which is right only when the
        // type is as large as an int. An enumeration of another size, or one without a usable meta
        // type, gets the plain int.
        if (isEnum && target.flags().testFlag(QMetaType::IsEnumeration) && target.isValid()
            && target.id() != QMetaType::Int && target.sizeOf() == sizeof(int)) {
            return QVariant(target, &n);
        }
        return QVariant(n);
    }
    if (id == QMetaType::UInt && whole >= 0 && whole <= std::numeric_limits<unsigned>::max()) {
        return QVariant(static_cast<unsigned>(whole));
    }
    // The limit is 2^53 and not the type's maximum: above it doubles skip integers, so
    // 9007199254740994 is refused although it would fit. It also keeps the cast far from overflow.
    if (id == QMetaType::LongLong && std::abs(whole) <= largestExact) {
        return QVariant(static_cast<qlonglong>(whole));
    }
    if (id == QMetaType::ULongLong && whole >= 0 && whole <= largestExact) {
        return QVariant(static_cast<qulonglong>(whole));
    }
    return std::nullopt;
}

// Takes numbers and texts. The C locale reads the text, so "1.5" means the same whatever the
// user's regional settings are.
std::optional<QVariant> toReal(const QVariant& value, int id)
{
    double d = 0;
    bool ok = false;
    if (isNumber(value)) {
        d = value.toDouble();
        ok = true;
    } else if (value.metaType().id() == QMetaType::QString) {
        d = QLocale::c().toDouble(value.toString(), &ok);
    }
    if (!ok) {
        return std::nullopt;
    }
    return id == QMetaType::Float ? QVariant(static_cast<float>(d)) : QVariant(d);
}

// Gives a value the text a script would expect, with Booleans in lower case.
std::optional<QVariant> toText(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QString) {
        return value;
    }
    if (value.metaType().id() == QMetaType::Bool) {
        return QVariant(value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
    }
    if (isNumber(value)) {
        const double d = value.toDouble();
        // Whole numbers are written as digits without an exponent or decimal point: 3.0 gives "3".
        // The 1e15 bound also keeps the cast within range.
        if (std::isfinite(d) && std::trunc(d) == d && std::abs(d) < 1e15) {
            return QVariant(QString::number(static_cast<qlonglong>(d)));
        }
        // Fifteen significant digits hide the rounding of binary fractions: 0.1 + 0.2 gives "0.3".
        // A whole number from 1e15 up lands here too and may show an exponent, as in "1e+15".
        return QVariant(QString::number(d, 'g', 15));
    }
    return std::nullopt;
}

// Picks the conversion by target type. An enumeration goes the way of an int whatever its own type
// id is; a type without a case gives no conversion.
std::optional<QVariant> toScalar(const QVariant& value, QMetaType target, bool isEnum)
{
    const int id = isEnum ? QMetaType::Int : target.id();
    switch (id) {
    case QMetaType::Bool:
        return toBool(value);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return toInteger(value, id, target, isEnum);
    case QMetaType::Double:
    case QMetaType::Float:
        return toReal(value, id);
    case QMetaType::QString:
        return toText(value);
    default:
        return std::nullopt;
    }
}

} // namespace

// The order of the tests matters. A QVariant target takes the value as it stands, and an object
// pointer accepts null, so both are dealt with before null is refused for the remaining types.
// Whatever toScalar cannot convert ends in the same error.
QVariant ConvertScriptValue(const QVariant& value, QMetaType target, bool isEnum)
{
    if (target.id() == QMetaType::QVariant) {
        return QVariant::fromValue(value);
    }
    if (target.flags().testFlag(QMetaType::PointerToQObject)) {
        return toObject(value, target, isEnum);
    }
    if (isNullValue(value)) {
        throwConvert(value, target, isEnum);
    }
    if (std::optional<QVariant> converted = toScalar(value, target, isEnum)) {
        return *converted;
    }
    throwConvert(value, target, isEnum);
}

// Narrows Qt's types to the few a script handles: a float becomes a double, a QChar a text of one
// character, an enumeration its number. An invalid value stays invalid. Object pointers are not
// handled here and raise the error like any other type without a rule.
QVariant ScriptValueOf(const QVariant& value)
{
    if (!value.isValid()) {
        return {};
    }
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::QString:
        return value;
    case QMetaType::Float:
        return QVariant(value.toDouble());
    case QMetaType::QChar:
        return QVariant(QString(value.toChar()));
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return QVariant(value.toInt());
    case QMetaType::ULong:
        return QVariant(value.toULongLong());
    default:
        break;
    }
    if (value.metaType().flags().testFlag(QMetaType::IsEnumeration)) {
        return QVariant(value.toInt());
    }
    throw EPelmorError(QStringLiteral("A value of type %1 cannot be passed to the script")
                           .arg(QLatin1String(value.metaType().name())));
}

// ---- Value objects ---------------------------------------------------------------------------

namespace {

// The script's error for an index outside 0 .. count-1.
void checkListIndex(int index, qsizetype count)
{
    // Index count is already outside, so an empty list refuses each index, 0 included.
    if (index < 0 || index >= count) {
        throw EPelmorError(QStringLiteral("List index out of bounds (%1)").arg(index));
    }
}

} // namespace

// what is put into the message as it is: "memo" gives "The memo no longer exists".
void ThrowControlGone(const char* what)
{
    throw EPelmorError(QStringLiteral("The %1 no longer exists").arg(QLatin1String(what)));
}

TAutoValue::TAutoValue(QObject* parent)
    : QObject(parent)
{
}

TAutoValue::~TAutoValue() = default;

TPointClass::TPointClass(QPoint point, QObject* parent)
    : TAutoValue(parent)
    , X(point.x())
    , Y(point.y())
{
}

TPointClass::~TPointClass() = default;

// Right and Bottom lie just past the rectangle, unlike QRect::right() and bottom(), which name the
// last pixel inside. QRect(10, 20, 30, 40) gives Right 40 and Bottom 60, where QRect::right() is
// 39. Right - Left is therefore the width.
TRectClass::TRectClass(const QRect& rect, QObject* parent)
    : TAutoValue(parent)
    , Left(rect.x())
    , Top(rect.y())
    , Right(rect.x() + rect.width())
    , Bottom(rect.y() + rect.height())
{
}

TRectClass::~TRectClass() = default;

// Makes a new point at each call. It holds copies of the coordinates, so changing it leaves the
// rectangle as it was.
TPointClass* TRectClass::TopLeft() const
{
    return new TPointClass(QPoint(Left, Top));
}

TPointClass* TRectClass::BottomRight() const
{
    return new TPointClass(QPoint(Right, Bottom));
}

// ---- Lists of texts --------------------------------------------------------------------------

TStrings::TStrings(QObject* parent)
    : TAutoValue(parent)
{
}

TStrings::~TStrings() = default;

// Returns the first match, ignoring letter case, or -1. Get runs once per step, and for a memo
// each Get splits the whole text again, so a long memo makes this slow.
int TStrings::IndexOf(const QString& text) const
{
    const int count = Count();
    for (int i = 0; i < count; ++i) {
        if (Get(i).compare(text, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

// Count is the derived list's own, so the index is checked against what its control holds now.
void TStrings::CheckIndex(int index) const
{
    checkListIndex(index, Count());
}

TStringList::TStringList(QStringList texts, QObject* parent)
    : TStrings(parent)
    , FTexts(std::move(texts))
{
}

TStringList::~TStringList() = default;

int TStringList::Count() const
{
    return static_cast<int>(FTexts.size());
}

QString TStringList::Get(int index) const
{
    CheckIndex(index);
    return FTexts.at(index);
}

// Returns the index of the new text, which is the last one. The list is the object's own, so no
// control changes.
int TStringList::Add(const QString& text)
{
    FTexts.append(text);
    return Count() - 1;
}

void TStringList::Delete(int index)
{
    CheckIndex(index);
    FTexts.removeAt(index);
}

void TStringList::Clear()
{
    FTexts.clear();
}

TMemoLines::TMemoLines(QWidget* memo, QObject* parent)
    : TStrings(parent)
    , FMemo(memo, "memo")
{
}

TMemoLines::~TMemoLines() = default;

QStringList TMemoLines::Lines() const
{
    QWidget* memo = FMemo.Get();
    QString text;
    if (auto* plain = qobject_cast<QPlainTextEdit*>(memo)) {
        text = plain->toPlainText();
    } else if (auto* rich = qobject_cast<QTextEdit*>(memo)) {
        text = rich->toPlainText();
    }
    // An empty memo has no lines; a final line break ends the last line, as in a memo's Lines.
    if (text.isEmpty()) {
        return {};
    }
    // "a\nb\n" splits into "a", "b" and an empty piece, which is dropped, leaving two lines. A
    // text of one line break alone leaves a single empty line.
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() > 1 && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

// Replaces the whole text, which also drops the undo history and, in a rich text edit, the
// formatting. Add, Delete and Clear all write through here.
void TMemoLines::SetLines(const QStringList& lines)
{
    const QString text = lines.join(QLatin1Char('\n'));
    QWidget* memo = FMemo.Get();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(memo)) {
        plain->setPlainText(text);
    } else if (auto* rich = qobject_cast<QTextEdit*>(memo)) {
        rich->setPlainText(text);
    }
}

int TMemoLines::Count() const
{
    return static_cast<int>(Lines().size());
}

QString TMemoLines::Get(int index) const
{
    const QStringList lines = Lines();
    // Checks against the list just read instead of calling CheckIndex, which would read and split
    // the memo's text a second time.
    checkListIndex(index, lines.size());
    return lines.at(index);
}

// Reads all lines, appends one and writes them all back. Adding "c" to the lines "a" and "b"
// returns 2.
int TMemoLines::Add(const QString& text)
{
    QStringList lines = Lines();
    lines.append(text);
    SetLines(lines);
    return static_cast<int>(lines.size()) - 1;
}

void TMemoLines::Delete(int index)
{
    QStringList lines = Lines();
    checkListIndex(index, lines.size());
    lines.removeAt(index);
    SetLines(lines);
}

void TMemoLines::Clear()
{
    Lines();
    SetLines({});
}

TTabTexts::TTabTexts(QTabBar* tabBar, QObject* parent)
    : TStrings(parent)
    , FTabBar(tabBar, "tab control")
{
}

TTabTexts::~TTabTexts() = default;

int TTabTexts::Count() const
{
    return FTabBar.Get()->count();
}

QString TTabTexts::Get(int index) const
{
    CheckIndex(index);
    return FTabBar.Get()->tabText(index);
}

namespace {
// The tabs of a page control belong to its pages: a page can be neither made from a text nor
// ended as one. change: "added" or "deleted", for the script's error.
QTabBar* changeableTabs(QTabBar* bar, const char* change)
{
    // The bar of a QTabWidget is its direct child, so the parent tells a page control from a
    // free-standing tab bar. The bar is handed back so that callers can act on it in the same
    // expression.
    if (qobject_cast<QTabWidget*>(bar->parentWidget()) != nullptr) {
        throw EPelmorError(QStringLiteral("Tabs of a page control cannot be %1 as texts").arg(QLatin1String(change)));
    }
    return bar;
}
} // namespace

int TTabTexts::Add(const QString& text)
{
    return changeableTabs(FTabBar.Get(), "added")->addTab(text);
}

void TTabTexts::Delete(int index)
{
    // The index is tested first, so a bad index on a page control reports the index and not the
    // refusal.
    CheckIndex(index);
    changeableTabs(FTabBar.Get(), "deleted")->removeTab(index);
}

void TTabTexts::Clear()
{
    // Refuses a page control before the loop, so the error comes even when it has no tabs and
    // nothing has been removed.
    changeableTabs(FTabBar.Get(), "deleted");
    // The bar is fetched anew for each step because removing a tab emits signals, and a slot may
    // do anything to the bar.
    while (FTabBar.Get()->count() > 0) {
        FTabBar.Get()->removeTab(0);
    }
}

// ---- Items of tree widgets -------------------------------------------------------------------

namespace {

// Searches depth first and only compares item's address, so item may be a pointer to something
// already deleted. parent itself must be alive.
bool containsItem(const QTreeWidgetItem* parent, const QTreeWidgetItem* item)
{
    for (int i = 0; i < parent->childCount(); ++i) {
        const QTreeWidgetItem* child = parent->child(i);
        if (child == item || containsItem(child, item)) {
            return true;
        }
    }
    return false;
}

} // namespace

TTreeItemRef::TTreeItemRef(QTreeWidget* tree, QTreeWidgetItem* item)
    : FTree(tree, "list")
    , FItem(item)
{
}

QTreeWidget* TTreeItemRef::Tree() const
{
    return FTree.Get();
}

// Searches the tree at each call, which costs time in a large one; methods that need the item
// several times keep the result in a local variable.
QTreeWidgetItem* TTreeItemRef::Item() const
{
    // The item may have been deleted since: it is only compared, never read, until found.
    if (FItem == nullptr || !containsItem(Tree()->invisibleRootItem(), FItem)) {
        throw EPelmorError(QStringLiteral("The item no longer exists"));
    }
    return FItem;
}

TListSubItems::TListSubItems(QTreeWidget* tree, QTreeWidgetItem* item, QObject* parent)
    : TStrings(parent)
    , FItem(tree, item)
{
}

TListSubItems::~TListSubItems() = default;

// Column 0 holds the item's own text and the sub items start at column 1, so sub item n lives in
// column n + 1. An item without columns gives 0, not -1.
int TListSubItems::Count() const
{
    return std::max(0, FItem.Item()->columnCount() - 1);
}

QString TListSubItems::Get(int index) const
{
    CheckIndex(index);
    return FItem.Item()->text(index + 1);
}

// Writes to the first column past the present ones, which makes the item grow. With 3 columns the
// text goes to column 3 and the result is 2; an item with none still starts at column 1, leaving
// column 0 for its own text.
int TListSubItems::Add(const QString& text)
{
    QTreeWidgetItem* item = FItem.Item();
    const int column = std::max(1, item->columnCount());
    item->setText(column, text);
    return column - 1;
}

void TListSubItems::Delete(int index)
{
    CheckIndex(index);
    QTreeWidgetItem* item = FItem.Item();
    const int last = item->columnCount() - 1;
    // Moves the later texts one column left, from left to right so that none is overwritten before
    // it is copied. With A, B, C in columns 1 to 3 and index 0, column 1 takes B and column 2
    // takes C. Only texts move; icons and other data stay in their columns.
    for (int column = index + 1; column < last; ++column) {
        item->setText(column, item->text(column + 1));
    }
    item->setData(last, Qt::DisplayRole, QVariant());
}

void TListSubItems::Clear()
{
    QTreeWidgetItem* item = FItem.Item();
    // Stops at column 1, so the item's own text in column 0 stays.
    for (int column = item->columnCount() - 1; column >= 1; --column) {
        item->setData(column, Qt::DisplayRole, QVariant());
    }
}

TTreeItem::TTreeItem(const char* className, QTreeWidget* tree, QTreeWidgetItem* item)
    : FItem(tree, item)
{
    // One C++ class plays both list item and tree node; this property records which class of the
    // model the object stands for.
    setProperty(ObjectClassProperty, QLatin1String(className));
}

TTreeItem::~TTreeItem() = default;

TTreeItem* TTreeItem::ListItem(QTreeWidget* tree, QTreeWidgetItem* item)
{
    return new TTreeItem("TListItem", tree, item);
}

TTreeItem* TTreeItem::TreeNode(QTreeWidget* tree, QTreeWidgetItem* item)
{
    return new TTreeItem("TTreeNode", tree, item);
}

// The two functions make the difference between a list and a tree: itemsOf lists the items in
// index order, itemObject makes the script's object for one of them. what names the control in the
// error.
TTreeItems::TTreeItems(QTreeWidget* tree, const char* what, TItemsOf itemsOf, TItemObject itemObject, QObject* parent)
    : TAutoValue(parent)
    , FTree(tree, what)
    , FItemsOf(itemsOf)
    , FItemObject(itemObject)
{
}

TTreeItems::~TTreeItems() = default;

int TTreeItems::Count() const
{
    return static_cast<int>(FItemsOf(FTree.Get()).size());
}

// Check and access use the same list, so they cannot disagree. Each call makes a new object, even
// for the same index.
TTreeItem* TTreeItems::Item(int index) const
{
    QTreeWidget* tree = FTree.Get();
    const QList<QTreeWidgetItem*> items = FItemsOf(tree);
    checkListIndex(index, items.size());
    return FItemObject(tree, items.at(index));
}

namespace {

QList<QTreeWidgetItem*> topLevelItems(QTreeWidget* tree)
{
    QList<QTreeWidgetItem*> items;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        items.append(tree->topLevelItem(i));
    }
    return items;
}

// Appends each item before its children. With A holding A1 and A2, followed by B, the order is A,
// A1, A2, B, so B has index 3. Collapsed and hidden items count too.
void flatten(QTreeWidgetItem* parent, QList<QTreeWidgetItem*>* items)
{
    for (int i = 0; i < parent->childCount(); ++i) {
        items->append(parent->child(i));
        flatten(parent->child(i), items);
    }
}

QList<QTreeWidgetItem*> allItems(QTreeWidget* tree)
{
    QList<QTreeWidgetItem*> items;
    flatten(tree->invisibleRootItem(), &items);
    return items;
}

} // namespace

TListItems::TListItems(QTreeWidget* tree, QObject* parent)
    : TTreeItems(tree, "list", &topLevelItems, &TTreeItem::ListItem, parent)
{
}

TListItems::~TListItems() = default;

TTreeNodes::TTreeNodes(QTreeWidget* tree, QObject* parent)
    : TTreeItems(tree, "tree", &allItems, &TTreeItem::TreeNode, parent)
{
}

TTreeNodes::~TTreeNodes() = default;

// ---- Collections -----------------------------------------------------------------------------

TCollectionItem::TCollectionItem(QObject* parent)
    : TAutoValue(parent)
{
}

TCollectionItem::~TCollectionItem() = default;

TCollection::TCollection(QObject* parent)
    : TAutoValue(parent)
{
}

TCollection::~TCollection() = default;

THeaderSection::THeaderSection(QHeaderView* header, int logicalIndex, QObject* parent)
    : TCollectionItem(parent)
    , FHeader(header, "header")
    , FLogicalIndex(logicalIndex)
{
}

THeaderSection::~THeaderSection() = default;

// The header may have lost sections since this object was made, so the number is tested at each
// use before Qt is asked about it.
QHeaderView* THeaderSection::Header() const
{
    QHeaderView* header = FHeader.Get();
    if (FLogicalIndex < 0 || FLogicalIndex >= header->count()) {
        throw EPelmorError(QStringLiteral("The header section no longer exists"));
    }
    return header;
}

// The present place of the section, which changes when the user drags it, while ID stays. Section
// 0 dragged to the third place has Index 2 and ID 0.
int THeaderSection::Index() const
{
    return Header()->visualIndex(FLogicalIndex);
}

int THeaderSection::ID() const
{
    // Called for its check alone, so that a vanished section raises the error here as well.
    Header();
    return FLogicalIndex;
}

// Measured in the visible part of the header, so it is negative for a section scrolled partly or
// wholly out to the left.
int THeaderSection::Left() const
{
    return Header()->sectionViewportPosition(FLogicalIndex);
}

// The first position past the section: a Left of 100 and a size of 50 give 150.
int THeaderSection::Right() const
{
    return Left() + Header()->sectionSize(FLogicalIndex);
}

THeaderSections::THeaderSections(QHeaderView* header, QObject* parent)
    : TCollection(parent)
    , FHeader(header, "header")
{
}

THeaderSections::~THeaderSections() = default;

QHeaderView* THeaderSections::Header() const
{
    return FHeader.Get();
}

int THeaderSections::Count() const
{
    return Header()->count();
}

namespace {
// The section shown at index, as a new object of the section class.
template <typename TSection> TCollectionItem* sectionShownAt(const THeaderSections& sections, int index)
{
    checkListIndex(index, sections.Count());
    QHeaderView* header = sections.Header();
    // index counts places as shown, while the section object keeps the logical number, which
    // survives a move; hence the translation. Hidden sections take up an index too.
    return new TSection(header, header->logicalIndex(index));
}
} // namespace

TCollectionItem* THeaderSections::Item(int index) const
{
    return sectionShownAt<THeaderSection>(*this, index);
}

TListColumn::~TListColumn() = default;

TListColumns::~TListColumns() = default;

TCollectionItem* TListColumns::Item(int index) const
{
    return sectionShownAt<TListColumn>(*this, index);
}

namespace {
// The labels placed on a status bar; the script's error once the bar is gone.
QList<QLabel*> statusLabels(const TControlRef<QStatusBar>& statusBar)
{
    // Only direct children count, so a label inside another widget on the bar is no panel. The
    // panel index is the position in this list.
    return statusBar.Get()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
}
} // namespace

// Keeps a position, not a label: if an earlier label goes away, the panel shows the one that moved
// into its place.
TStatusPanel::TStatusPanel(QStatusBar* statusBar, int index, QObject* parent)
    : TCollectionItem(parent)
    , FStatusBar(statusBar, "status bar")
    , FIndex(index)
{
}

TStatusPanel::~TStatusPanel() = default;

int TStatusPanel::Index() const
{
    checkListIndex(FIndex, statusLabels(FStatusBar).size());
    return FIndex;
}

int TStatusPanel::ID() const
{
    return Index();
}

QString TStatusPanel::Text() const
{
    // Index() throws for a position that no longer exists before at() is entered, which would
    // otherwise run past the list.
    return statusLabels(FStatusBar).at(Index())->text();
}

TStatusPanels::TStatusPanels(QStatusBar* statusBar, QObject* parent)
    : TCollection(parent)
    , FStatusBar(statusBar, "status bar")
{
}

TStatusPanels::~TStatusPanels() = default;

int TStatusPanels::Count() const
{
    return static_cast<int>(statusLabels(FStatusBar).size());
}

TCollectionItem* TStatusPanels::Item(int index) const
{
    checkListIndex(index, Count());
    return new TStatusPanel(FStatusBar.Get(), index);
}

TFont::TFont(QWidget* control, QObject* parent)
    : TAutoValue(parent)
    , FControl(control, "control")
{
}

TFont::~TFont() = default;

QString TFont::Name() const
{
    return FControl.Get()->font().family();
}

int TFont::Size() const
{
    const QFont font = FControl.Get()->font();
    // A font sized in pixels reports a point size of -1; its pixel size is returned then, so the
    // unit depends on how the font was set.
    return font.pointSize() > 0 ? font.pointSize() : font.pixelSize();
}

// ---- Pictures --------------------------------------------------------------------------------

TGraphic::TGraphic(QPixmap pixmap, QObject* parent)
    : TAutoValue(parent)
    , FPixmap(std::move(pixmap))
{
}

TGraphic::~TGraphic() = default;

TBitmap::TBitmap(QPixmap pixmap, QObject* parent)
    : TGraphic(std::move(pixmap), parent)
{
}

TBitmap::~TBitmap() = default;

TIcon::TIcon(QPixmap pixmap, QObject* parent)
    : TGraphic(std::move(pixmap), parent)
{
}

TIcon::~TIcon() = default;

TPicture::TPicture(QPixmap pixmap, bool isIcon, QObject* parent)
    : TAutoValue(parent)
    , FPixmap(std::move(pixmap))
    , FIsIcon(isIcon)
{
}

TPicture::~TPicture() = default;
