#pragma once

// The published members of the program's objects, by the class role each object plays in the
// class model. This is the type information that a script sees of a wrapped object (after its
// wrapper's own members, which no row repeats): a Qt property that no role publishes is not
// reachable from a script.

#include "bridge/AutomationClasses.h"

#include <QString>
#include <QVariant>

#include <span>

class QObject;

// The type of a published property as the script sees it.
enum class TValueType
{
    vtText,
    vtInteger,
    vtBoolean,
    vtObject, // handed to the script as a new host object
};

// One published property of a class role, mapped onto the Qt object that plays the role.
struct TPublishedPropertyRec
{
    const char* ClassRole; // a class of the class model; its descendants publish the property too
    const char* Name;
    TValueType Type;
    // Reads the property of the wrapped object. An object value is a QObject*; a value object
    // made for the read has no parent (it ends with the wrapper the bridge puts around it).
    QVariant (*Read)(QObject* object);
    // Writes the value, already converted to Type; null for a read-only property.
    void (*Write)(QObject* object, const QVariant& value);
};

// The whole table, grouped by class role, ancestors first.
std::span<const TPublishedPropertyRec> PublishedProperties();

// The property of that name (letter case ignored) that aClass publishes, looked for in aClass
// and then in each ancestor; null when none does.
const TPublishedPropertyRec* FindPublishedProperty(TClass aClass, const QString& name);

// The meta type a script value is converted to before it is written to a property of that type.
QMetaType PublishedMetaType(TValueType type);

class QWidget;
// The text a control shows (an edit's text, a label's or button's caption, a group box's title,
// a form's caption) and its change.
QString ControlText(const QWidget* control);
void SetControlText(QWidget* control, const QString& text);
