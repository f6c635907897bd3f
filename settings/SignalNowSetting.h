#pragma once

#include "common/CommonUnit.h"
#include "settings/SettingValues.h"
#include "settings/TokyoDatum.h"

#include <QString>
#include <QStringList>

#include <optional>

// The SignalNow client's Setting.xml is edited as XML: of six elements (lon, lat, areaCode, amp,
// pref, city) only the content is replaced; every other byte is the client's and is written back
// as it was.

// The line (from 0) of the element's start tag: the root element's own child of the name (not in a
// comment, a CDATA section, a processing instruction), as the client reads it; -1 when there is
// none, it cannot be told apart for sure (two of them, or one deeper down only), or Name is empty.
int FindElementLine(const QString& Text, const QString& Name);

enum class TElementEdit
{
    eeReplaced,
    eeMissing,
    eeUnclear // the element cannot be told apart for sure, or holds other elements
};

// The text of the element that ReplaceElementLine would edit, references resolved; none when there
// is no such element or it cannot be told apart for sure. Reads only.
std::optional<QString> ElementValue(const QString& Text, const QString& Name);

// Puts the value into the element that FindElementLine finds: its content replaced (&, < and >
// as entity references); an empty-element tag ("<Name/>", "<Name xsi:nil="true" />") becomes
// "<Name>Value</Name>"; a nil attribute goes. Every other character of the text stays.
TElementEdit ReplaceElementLine(QString& Text, const QString& Name, const QString& Value);

// Rewrites the edition's Setting.xml: lon, lat, areaCode and amp always, pref and city only when
// not empty, each edited as ReplaceElementLine does; elements missing from the file are not
// added. The file keeps its encoding and every byte outside the edited elements (indentation, line
// ends, a missing last line end, the mark, the declaration). The file is replaced at once, so a
// failure leaves the old one whole; the new one has the old one's mode.
// Raises EPelmorError, writing nothing, when the file cannot be read or written, when it lacks
// lon or lat, when one of the elements to be written cannot be told apart for sure (a comment or
// tag not closed before it, no end tag, other elements inside it: the message names the line),
// when the root holds two elements of a name or only deeper or prefixed ones (the message names
// the lines), when a value holds a line break or another character that XML cannot hold, or when a
// value holds a character the file's encoding (or its declaration's) cannot hold (the message
// names the whole character, U+20BB7 for 𠮷). When it lacks
// areaCode, amp, pref or city (of those to be written), the rest is written and one message
// (ShowMessage) names what the file lacks.
void WriteSettingFile(TAppType AppType,
                      const QString& Lon,
                      const QString& Lat,
                      const QString& AreaCode,
                      const QString& Amp,
                      const QString& Pref,
                      const QString& City);

// The same with the six values in one record.
void WriteSettingValues(TAppType appType, const TSettingValuesRec& values);
