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

QString scriptTypeName(const QVariant& value)
{
    if (!value.isValid() || value.isNull() || value.metaType().id() == QMetaType::Nullptr) {
        return QStringLiteral("Null");
    }
    switch (value.metaType().id()) {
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
        break;
    }
    if (value.canConvert<TDispatchRef>()) {
        return QStringLiteral("Dispatch");
    }
    return QString::fromLatin1(value.metaType().name());
}

QString targetTypeName(QMetaType target, bool isEnum)
{
    if (isEnum) {
        return QStringLiteral("Integer");
    }
    switch (target.id()) {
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
        return QString::fromLatin1(target.name());
    }
}

[[noreturn]] void throwConvert(const QVariant& value, QMetaType target, bool isEnum)
{
    throw EPelmorError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                           .arg(scriptTypeName(value), targetTypeName(target, isEnum)));
}

bool isNullValue(const QVariant& value)
{
    return !value.isValid() || value.metaType().id() == QMetaType::Nullptr;
}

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
    if (isNumber(value)) {
        const double d = value.toDouble();
        if (!std::isfinite(d) || std::trunc(d) != d) {
            return false;
        }
        *result = d;
        return true;
    }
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
    if (value.canConvert<TDispatchRef>() && value.metaType() == QMetaType::fromType<TDispatchRef>()) {
        const TDispatchRef ref = value.value<TDispatchRef>();
        QObject* instance = ref ? ref->Instance() : nullptr;
        auto* wrapper = qobject_cast<TObjectWrapper*>(instance);
        object = wrapper != nullptr ? wrapper->Object() : instance;
        const QMetaObject* expected = target.metaObject();
        if (object == nullptr || (expected != nullptr && !object->metaObject()->inherits(expected))) {
            throwConvert(value, target, isEnum);
        }
    } else if (!isNullValue(value)) {
        throwConvert(value, target, isEnum);
    }
    return QVariant(target, &object);
}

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
    if (id == QMetaType::Int && whole >= std::numeric_limits<int>::min() && whole <= std::numeric_limits<int>::max()) {
        const int n = static_cast<int>(whole);
        if (isEnum && target.flags().testFlag(QMetaType::IsEnumeration) && target.isValid()
            && target.id() != QMetaType::Int && target.sizeOf() == sizeof(int)) {
            return QVariant(target, &n);
        }
        return QVariant(n);
    }
    if (id == QMetaType::UInt && whole >= 0 && whole <= std::numeric_limits<unsigned>::max()) {
        return QVariant(static_cast<unsigned>(whole));
    }
    if (id == QMetaType::LongLong && std::abs(whole) <= largestExact) {
        return QVariant(static_cast<qlonglong>(whole));
    }
    if (id == QMetaType::ULongLong && whole >= 0 && whole <= largestExact) {
        return QVariant(static_cast<qulonglong>(whole));
    }
    return std::nullopt;
}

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
        if (std::isfinite(d) && std::trunc(d) == d && std::abs(d) < 1e15) {
            return QVariant(QString::number(static_cast<qlonglong>(d)));
        }
        return QVariant(QString::number(d, 'g', 15));
    }
    return std::nullopt;
}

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
    if (index < 0 || index >= count) {
        throw EPelmorError(QStringLiteral("List index out of bounds (%1)").arg(index));
    }
}

// The control a value object reads; once the form has deleted it, the script's error instead.
template <typename T> T* liveControl(const QPointer<T>& control, const char* what)
{
    if (!control) {
        throw EPelmorError(QStringLiteral("The %1 no longer exists").arg(QLatin1String(what)));
    }
    return control.data();
}

} // namespace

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

TRectClass::TRectClass(const QRect& rect, QObject* parent)
    : TAutoValue(parent)
    , Left(rect.x())
    , Top(rect.y())
    , Right(rect.x() + rect.width())
    , Bottom(rect.y() + rect.height())
{
}

TRectClass::~TRectClass() = default;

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
    , FMemo(memo)
{
}

TMemoLines::~TMemoLines() = default;

QStringList TMemoLines::Lines() const
{
    liveControl(FMemo, "memo");
    QString text;
    if (auto* plain = qobject_cast<QPlainTextEdit*>(FMemo.data())) {
        text = plain->toPlainText();
    } else if (auto* rich = qobject_cast<QTextEdit*>(FMemo.data())) {
        text = rich->toPlainText();
    }
    // An empty memo has no lines; a final line break ends the last line, as in a memo's Lines.
    if (text.isEmpty()) {
        return {};
    }
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() > 1 && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

void TMemoLines::SetLines(const QStringList& lines)
{
    const QString text = lines.join(QLatin1Char('\n'));
    if (auto* plain = qobject_cast<QPlainTextEdit*>(FMemo.data())) {
        plain->setPlainText(text);
    } else if (auto* rich = qobject_cast<QTextEdit*>(FMemo.data())) {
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
    checkListIndex(index, lines.size());
    return lines.at(index);
}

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
    , FTabBar(tabBar)
{
}

TTabTexts::~TTabTexts() = default;

QTabBar* TTabTexts::Bar() const
{
    return liveControl(FTabBar, "tab control");
}

int TTabTexts::Count() const
{
    return Bar()->count();
}

QString TTabTexts::Get(int index) const
{
    CheckIndex(index);
    return Bar()->tabText(index);
}

int TTabTexts::Add(const QString& text)
{
    // The tabs of a page control belong to its pages; a page cannot be made from a text.
    if (qobject_cast<QTabWidget*>(Bar()->parentWidget()) != nullptr) {
        throw EPelmorError(QStringLiteral("Tabs of a page control cannot be added as texts"));
    }
    return Bar()->addTab(text);
}

void TTabTexts::Delete(int index)
{
    CheckIndex(index);
    if (qobject_cast<QTabWidget*>(Bar()->parentWidget()) != nullptr) {
        throw EPelmorError(QStringLiteral("Tabs of a page control cannot be deleted as texts"));
    }
    Bar()->removeTab(index);
}

void TTabTexts::Clear()
{
    if (qobject_cast<QTabWidget*>(Bar()->parentWidget()) != nullptr) {
        throw EPelmorError(QStringLiteral("Tabs of a page control cannot be deleted as texts"));
    }
    while (Bar()->count() > 0) {
        Bar()->removeTab(0);
    }
}

// ---- Items of tree widgets -------------------------------------------------------------------

namespace {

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
    : FTree(tree)
    , FItem(item)
{
}

QTreeWidget* TTreeItemRef::Tree() const
{
    return liveControl(FTree, "list");
}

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

int TListSubItems::Count() const
{
    return std::max(0, FItem.Item()->columnCount() - 1);
}

QString TListSubItems::Get(int index) const
{
    CheckIndex(index);
    return FItem.Item()->text(index + 1);
}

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
    for (int column = index + 1; column < last; ++column) {
        item->setText(column, item->text(column + 1));
    }
    item->setData(last, Qt::DisplayRole, QVariant());
}

void TListSubItems::Clear()
{
    QTreeWidgetItem* item = FItem.Item();
    for (int column = item->columnCount() - 1; column >= 1; --column) {
        item->setData(column, Qt::DisplayRole, QVariant());
    }
}

TTreeItem::TTreeItem(const char* className, QTreeWidget* tree, QTreeWidgetItem* item)
    : FItem(tree, item)
{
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

TListItems::TListItems(QTreeWidget* tree, QObject* parent)
    : TAutoValue(parent)
    , FTree(tree)
{
}

TListItems::~TListItems() = default;

QTreeWidget* TListItems::Tree() const
{
    return liveControl(FTree, "list");
}

int TListItems::Count() const
{
    return Tree()->topLevelItemCount();
}

TTreeItem* TListItems::Item(int index) const
{
    checkListIndex(index, Count());
    return TTreeItem::ListItem(Tree(), Tree()->topLevelItem(index));
}

TTreeNodes::TTreeNodes(QTreeWidget* tree, QObject* parent)
    : TAutoValue(parent)
    , FTree(tree)
{
}

TTreeNodes::~TTreeNodes() = default;

QTreeWidget* TTreeNodes::Tree() const
{
    return liveControl(FTree, "tree");
}

namespace {

void flatten(QTreeWidgetItem* parent, QList<QTreeWidgetItem*>* items)
{
    for (int i = 0; i < parent->childCount(); ++i) {
        items->append(parent->child(i));
        flatten(parent->child(i), items);
    }
}

} // namespace

int TTreeNodes::Count() const
{
    QList<QTreeWidgetItem*> items;
    flatten(Tree()->invisibleRootItem(), &items);
    return static_cast<int>(items.size());
}

TTreeItem* TTreeNodes::Item(int index) const
{
    QList<QTreeWidgetItem*> items;
    flatten(Tree()->invisibleRootItem(), &items);
    checkListIndex(index, items.size());
    return TTreeItem::TreeNode(Tree(), items.at(index));
}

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
    , FHeader(header)
    , FLogicalIndex(logicalIndex)
{
}

THeaderSection::~THeaderSection() = default;

QHeaderView* THeaderSection::Header() const
{
    QHeaderView* header = liveControl(FHeader, "header");
    if (FLogicalIndex < 0 || FLogicalIndex >= header->count()) {
        throw EPelmorError(QStringLiteral("The header section no longer exists"));
    }
    return header;
}

int THeaderSection::Index() const
{
    return Header()->visualIndex(FLogicalIndex);
}

int THeaderSection::ID() const
{
    Header();
    return FLogicalIndex;
}

int THeaderSection::Left() const
{
    return Header()->sectionViewportPosition(FLogicalIndex);
}

int THeaderSection::Right() const
{
    return Left() + Header()->sectionSize(FLogicalIndex);
}

THeaderSections::THeaderSections(QHeaderView* header, QObject* parent)
    : TCollection(parent)
    , FHeader(header)
{
}

THeaderSections::~THeaderSections() = default;

QHeaderView* THeaderSections::Header() const
{
    return liveControl(FHeader, "header");
}

int THeaderSections::Count() const
{
    return Header()->count();
}

TCollectionItem* THeaderSections::Item(int index) const
{
    checkListIndex(index, Count());
    return new THeaderSection(Header(), Header()->logicalIndex(index));
}

TListColumn::~TListColumn() = default;

TListColumns::~TListColumns() = default;

TCollectionItem* TListColumns::Item(int index) const
{
    checkListIndex(index, Count());
    return new TListColumn(Header(), Header()->logicalIndex(index));
}

namespace {
QList<QLabel*> statusLabels(QStatusBar* statusBar)
{
    return statusBar->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
}
} // namespace

TStatusPanel::TStatusPanel(QStatusBar* statusBar, int index, QObject* parent)
    : TCollectionItem(parent)
    , FStatusBar(statusBar)
    , FIndex(index)
{
}

TStatusPanel::~TStatusPanel() = default;

int TStatusPanel::Index() const
{
    checkListIndex(FIndex, statusLabels(liveControl(FStatusBar, "status bar")).size());
    return FIndex;
}

int TStatusPanel::ID() const
{
    return Index();
}

QString TStatusPanel::Text() const
{
    return statusLabels(liveControl(FStatusBar, "status bar")).at(Index())->text();
}

TStatusPanels::TStatusPanels(QStatusBar* statusBar, QObject* parent)
    : TCollection(parent)
    , FStatusBar(statusBar)
{
}

TStatusPanels::~TStatusPanels() = default;

int TStatusPanels::Count() const
{
    return static_cast<int>(statusLabels(liveControl(FStatusBar, "status bar")).size());
}

TCollectionItem* TStatusPanels::Item(int index) const
{
    checkListIndex(index, Count());
    return new TStatusPanel(FStatusBar.data(), index);
}

TFont::TFont(QWidget* control, QObject* parent)
    : TAutoValue(parent)
    , FControl(control)
{
}

TFont::~TFont() = default;

QString TFont::Name() const
{
    return liveControl(FControl, "control")->font().family();
}

int TFont::Size() const
{
    const QFont font = liveControl(FControl, "control")->font();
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
