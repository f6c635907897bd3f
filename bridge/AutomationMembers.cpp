/*
 * Publishes properties of the program's objects to scripts through a constant table keyed by class
 * role, property name and value type. FindPublishedProperty picks the row for an object's model
 * class. The row's first function then reads the value from the object and its second writes it,
 * and a null second function makes the property read-only. The row functions reach the object
 * through as or valueAs, which raise EPelmorError when it is not of the class the row needs.
 * Nothing is cached here: values live in the Qt objects or the value objects themselves.
 */
#include "bridge/AutomationMembers.h"

#include "bridge/AutomationValues.h"
#include "common/PelmorError.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

namespace {

// The Qt object behind a role, as the class it must be; a clear error when it is another.
template <class T> T* as(QObject* object)
{
    // Goes by Qt's meta-object, so a subclass of T passes too. The object must not be null,
    // because the error text takes its name from ClassOfObject, which gives null for null.
    auto* result = qobject_cast<T*>(object);
    if (result == nullptr) {
        throw EPelmorError(QStringLiteral("%1 has no such property").arg(ClassOfObject(object)->ClassName()));
    }
    return result;
}

// The counterpart of as for the bridge's own value objects. dynamic_cast goes by the C++ type, so
// T needs no Q_OBJECT macro of its own, which qobject_cast would demand.
template <class T> T* valueAs(QObject* object)
{
    auto* result = dynamic_cast<T*>(object);
    if (result == nullptr) {
        throw EPelmorError(QStringLiteral("%1 has no such property").arg(ClassOfObject(object)->ClassName()));
    }
    return result;
}

// The parameter type fixes the variant's type as QObject* whatever class is passed, which is the
// type PublishedMetaType reports for vtObject. The variant holds a bare pointer and deletes
// nothing. Some rows pass an object newly made on that read, so two reads of Font give two
// objects, while ActivePage passes the program's own page, or null when there are no tabs; code
// that frees results must tell these apart.
QVariant objectValue(QObject* object)
{
    return QVariant::fromValue(object);
}

// The tag a script gives a component: kept on the object, 0 until set.
constexpr char tagProperty[] = "pelmorTag";

// Geometry of a control: its position in its parent (a form: on the screen) and its size.
QRect geometryOf(QObject* object)
{
    // For a window, geometry() leaves out the window frame.
    return as<QWidget>(object)->geometry();
}

// Takes a whole rectangle, so the property rows first read the current one and change one value in
// it. Writing Left = 40 to a control at x = 10 passes the rectangle moved by 40 - 10 = 30, with
// its size kept. Qt holds the size within the widget's minimum and maximum, so a width read back
// can differ from the one written.
void setGeometry(QObject* object, const QRect& rect)
{
    auto* widget = as<QWidget>(object);
    widget->move(rect.topLeft());
    widget->resize(rect.size());
}

} // namespace

// The first matching class decides where the text comes from. None of the tested Qt classes
// derives from another, so at most one test matches. The widget must not be null, as the last line
// uses it without a test. SetControlText has to handle the same classes, or a caption would be
// written to one place and read from another.
QString ControlText(const QWidget* widget)
{
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) {
        return edit->text();
    }
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        return label->text();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        // The text comes with its mnemonic mark, so a button defined as "&Save" reads as "&Save".
        return button->text();
    }
    if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
        return group->title();
    }
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) {
        return plain->toPlainText();
    }
    if (const auto* rich = qobject_cast<const QTextEdit*>(widget)) {
        return rich->toPlainText();
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
        return combo->currentText();
    }
    // Forms end here, as does any widget of a class not tested above.
    return widget->windowTitle();
}

void SetControlText(QWidget* widget, const QString& value)
{
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        // Setting text from code emits textChanged but not textEdited, so handlers that listen for
        // typing alone do not run.
        edit->setText(value);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(value);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(value);
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        group->setTitle(value);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
        // Replaces the whole document and clears its undo history.
        plain->setPlainText(value);
    } else if (auto* rich = qobject_cast<QTextEdit*>(widget)) {
        rich->setPlainText(value);
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        // An editable combo box takes any text. One that is not editable selects the item with
        // that text, and keeps its current item when none matches.
        combo->setCurrentText(value);
    } else {
        widget->setWindowTitle(value);
    }
}

namespace {

using enum TValueType;

// Shared by the Caption rows of the widget roles. A menu item's caption has a reader of its own
// because a QAction is not a QWidget, and as would raise here.
QVariant readCaption(QObject* o)
{
    return ControlText(as<QWidget>(o));
}

// The value is converted to text, so a script that assigns the number 5 sets the caption "5".
void writeCaption(QObject* o, const QVariant& v)
{
    SetControlText(as<QWidget>(o), v.toString());
}

// The published properties of the class roles. A role publishes its own rows and inherits its
// ancestors'. The wrapper is asked first, so a member that a role's wrapper has (a control's
// Enabled, Visible and Text, a memo's Lines) is the wrapper's alone and has no row here.
// Read-only rows are those that a script must not change behind the form's back (a component's
// name is how the form and its tests find it) or that only report a state.
// clang-format off
constexpr TPublishedPropertyRec publishedProperties[] = {
    // TComponent: every object of the program.
    {"TComponent", "Name", vtText, [](QObject* o) -> QVariant { return o->objectName(); }, nullptr},
    {"TComponent", "Tag", vtInteger,
     [](QObject* o) -> QVariant { return o->property(tagProperty).toInt(); },
     [](QObject* o, const QVariant& v) { o->setProperty(tagProperty, v.toInt()); }},

    // TControl: every widget.
    {"TControl", "Left", vtInteger, [](QObject* o) -> QVariant { return geometryOf(o).x(); },
     [](QObject* o, const QVariant& v) { setGeometry(o, geometryOf(o).translated(v.toInt() - geometryOf(o).x(), 0)); }},
    {"TControl", "Top", vtInteger, [](QObject* o) -> QVariant { return geometryOf(o).y(); },
     [](QObject* o, const QVariant& v) { setGeometry(o, geometryOf(o).translated(0, v.toInt() - geometryOf(o).y())); }},
    {"TControl", "Width", vtInteger, [](QObject* o) -> QVariant { return geometryOf(o).width(); },
     [](QObject* o, const QVariant& v) {
         // setWidth keeps the left edge and moves the right one: at x = 10, a width of 250 puts
         // right() at 10 + 250 - 1 = 259. A value that cannot be converted to a number arrives as
         // 0.
         QRect r = geometryOf(o);
         r.setWidth(v.toInt());
         setGeometry(o, r);
     }},
    {"TControl", "Height", vtInteger, [](QObject* o) -> QVariant { return geometryOf(o).height(); },
     [](QObject* o, const QVariant& v) {
         // Likewise the top edge stays and the bottom one moves, so the control grows or shrinks
         // downwards.
         QRect r = geometryOf(o);
         r.setHeight(v.toInt());
         setGeometry(o, r);
     }},
    {"TControl", "Hint", vtText, [](QObject* o) -> QVariant { return as<QWidget>(o)->toolTip(); },
     [](QObject* o, const QVariant& v) { as<QWidget>(o)->setToolTip(v.toString()); }},
    {"TControl", "Font", vtObject, [](QObject* o) { return objectValue(new TFont(as<QWidget>(o))); }, nullptr},

    // Controls that show a caption.
    {"TCustomForm", "Caption", vtText, readCaption, writeCaption},
    {"TCustomLabel", "Caption", vtText, readCaption, writeCaption},
    {"TCustomLinkLabel", "Caption", vtText, readCaption, writeCaption},
    {"TButtonControl", "Caption", vtText, readCaption, writeCaption},
    {"TCustomGroupBox", "Caption", vtText, readCaption, writeCaption},
    {"TCustomPanel", "Caption", vtText, readCaption, writeCaption},

    // Check boxes.
    {"TCustomCheckBox", "Checked", vtBoolean, [](QObject* o) -> QVariant { return as<QCheckBox>(o)->isChecked(); },
     [](QObject* o, const QVariant& v) { as<QCheckBox>(o)->setChecked(v.toBool()); }},

    // Lists, trees and grids.
    {"TCustomListView", "Items", vtObject, [](QObject* o) { return objectValue(new TListItems(as<QTreeWidget>(o))); },
     nullptr},
    {"TCustomListView", "Columns", vtObject,
     [](QObject* o) { return objectValue(new TListColumns(as<QTreeWidget>(o)->header())); }, nullptr},
    {"TCustomTreeView", "Items", vtObject, [](QObject* o) { return objectValue(new TTreeNodes(as<QTreeWidget>(o))); },
     nullptr},
    {"TCustomListBox", "ItemIndex", vtInteger, [](QObject* o) -> QVariant { return as<QListWidget>(o)->currentRow(); },
     nullptr},
    {"TCustomListBox", "Count", vtInteger, [](QObject* o) -> QVariant { return as<QListWidget>(o)->count(); },
     nullptr},
    {"TStringGrid", "ColCount", vtInteger, [](QObject* o) -> QVariant { return as<QTableWidget>(o)->columnCount(); },
     nullptr},
    {"TStringGrid", "RowCount", vtInteger, [](QObject* o) -> QVariant { return as<QTableWidget>(o)->rowCount(); },
     nullptr},

    // Tabs, headers, status bars, images.
    {"TPageControl", "ActivePage", vtObject,
     [](QObject* o) { return objectValue(as<QTabWidget>(o)->currentWidget()); }, nullptr},
    {"TTabSet", "TabIndex", vtInteger, [](QObject* o) -> QVariant { return as<QTabBar>(o)->currentIndex(); },
     nullptr},
    {"THeaderControl", "Sections", vtObject,
     [](QObject* o) { return objectValue(new THeaderSections(as<QHeaderView>(o))); }, nullptr},
    {"TStatusBar", "Panels", vtObject, [](QObject* o) { return objectValue(new TStatusPanels(as<QStatusBar>(o))); },
     nullptr},
    {"TImage", "Picture", vtObject,
     [](QObject* o) { return objectValue(new TPicture(as<QLabel>(o)->pixmap())); }, nullptr},

    // Components that are not controls.
    {"TTimer", "Enabled", vtBoolean, [](QObject* o) -> QVariant { return as<QTimer>(o)->isActive(); }, nullptr},
    {"TTimer", "Interval", vtInteger, [](QObject* o) -> QVariant { return as<QTimer>(o)->interval(); }, nullptr},
    {"TMenuItem", "Caption", vtText, [](QObject* o) -> QVariant { return as<QAction>(o)->text(); }, nullptr},
    {"TMenuItem", "Checked", vtBoolean, [](QObject* o) -> QVariant { return as<QAction>(o)->isChecked(); }, nullptr},
    {"TMenuItem", "Enabled", vtBoolean, [](QObject* o) -> QVariant { return as<QAction>(o)->isEnabled(); }, nullptr},
    {"TMenuItem", "Visible", vtBoolean, [](QObject* o) -> QVariant { return as<QAction>(o)->isVisible(); }, nullptr},

    // The value objects that results are made of.
    {"TRectClass", "Top", vtInteger, [](QObject* o) -> QVariant { return valueAs<TRectClass>(o)->Top; },
     [](QObject* o, const QVariant& v) { valueAs<TRectClass>(o)->Top = v.toInt(); }},
    {"TRectClass", "Left", vtInteger, [](QObject* o) -> QVariant { return valueAs<TRectClass>(o)->Left; },
     [](QObject* o, const QVariant& v) { valueAs<TRectClass>(o)->Left = v.toInt(); }},
    {"TRectClass", "Right", vtInteger, [](QObject* o) -> QVariant { return valueAs<TRectClass>(o)->Right; },
     [](QObject* o, const QVariant& v) { valueAs<TRectClass>(o)->Right = v.toInt(); }},
    {"TRectClass", "Bottom", vtInteger, [](QObject* o) -> QVariant { return valueAs<TRectClass>(o)->Bottom; },
     [](QObject* o, const QVariant& v) { valueAs<TRectClass>(o)->Bottom = v.toInt(); }},
    {"TRectClass", "TopLeft", vtObject, [](QObject* o) { return objectValue(valueAs<TRectClass>(o)->TopLeft()); },
     nullptr},
    {"TRectClass", "BottomRight", vtObject,
     [](QObject* o) { return objectValue(valueAs<TRectClass>(o)->BottomRight()); }, nullptr},
    {"TPointClass", "X", vtInteger, [](QObject* o) -> QVariant { return valueAs<TPointClass>(o)->X; },
     [](QObject* o, const QVariant& v) { valueAs<TPointClass>(o)->X = v.toInt(); }},
    {"TPointClass", "Y", vtInteger, [](QObject* o) -> QVariant { return valueAs<TPointClass>(o)->Y; },
     [](QObject* o, const QVariant& v) { valueAs<TPointClass>(o)->Y = v.toInt(); }},
    {"TStatusPanel", "Text", vtText, [](QObject* o) -> QVariant { return valueAs<TStatusPanel>(o)->Text(); },
     nullptr},
    {"TFont", "Name", vtText, [](QObject* o) -> QVariant { return valueAs<TFont>(o)->Name(); }, nullptr},
    {"TFont", "Size", vtInteger, [](QObject* o) -> QVariant { return valueAs<TFont>(o)->Size(); }, nullptr},
};
// clang-format on

} // namespace

// The span views the constant table itself, so it stays valid for the whole run and copies
// nothing.
std::span<const TPublishedPropertyRec> PublishedProperties()
{
    return publishedProperties;
}

// Searches the class itself first and then each ancestor, so a row of a nearer class hides one of
// the same name further up. For a string grid, "ColCount" is found at TStringGrid, while "left" is
// found only once the walk reaches TControl. Returns null when no class in the chain has the name,
// or when aClass is null. The result points into the table and must not be freed.
const TPublishedPropertyRec* FindPublishedProperty(TClass aClass, const QString& name)
{
    for (TClass c = aClass; c != nullptr; c = c->ClassParent()) {
        for (const TPublishedPropertyRec& row : publishedProperties) {
            // The role must match the model's class name in exact case, so a misspelt role in the
            // table makes its row unreachable without any error. Only the property name ignores
            // case.
            if (c->ClassName() == QLatin1String(row.ClassRole)
                && QLatin1String(row.Name).compare(name, Qt::CaseInsensitive) == 0) {
                return &row;
            }
        }
    }
    return nullptr;
}

// Must agree with what the table's read functions return for each value type. With no default
// label, a compiler can warn when a new value type is added and not handled here.
QMetaType PublishedMetaType(TValueType type)
{
    switch (type) {
    case TValueType::vtText:
        return QMetaType::fromType<QString>();
    case TValueType::vtInteger:
        return QMetaType::fromType<int>();
    case TValueType::vtBoolean:
        return QMetaType::fromType<bool>();
    case TValueType::vtObject:
        break;
    }
    return QMetaType::fromType<QObject*>();
}
