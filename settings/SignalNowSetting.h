#pragma once

#include "common/CommonUnit.h"

#include <QString>
#include <QStringList>

#include <optional>

// The SignalNow client's Setting.xml is edited as a list of text lines: of six elements only the
// element itself (opening tag to closing tag) is replaced; every other byte is the client's and
// is written back as it was.

// A point in decimal degrees, longitude first.
struct TLonLatRec
{
    long double Longitude = 0;
    long double Latitude = 0;
};

// The index (from 0) of the first line, from the top, that holds the opening tag "<Name>"
// anywhere in it (exact, case-sensitive); -1 when none does, the list is empty or Name is empty.
int FindElementLine(const QStringList& Lines, const QString& Name);

// The element "<Name>Value</Name>"; &, < and > in the value become entity references.
QString ElementText(const QString& Name, const QString& Value);

// The replacement line of a line that holds nothing but the element: "  <Name>Value</Name>".
QString ElementLine(const QString& Name, const QString& Value);

enum class TElementEdit
{
    eeReplaced,
    eeMissing,
    eeUnclosed
};

// The text of the element that ReplaceElementLine would edit, entity references of the five XML
// entities resolved; none when there is no such element, it is self-closing or its closing tag is
// not on its line. Reads only.
std::optional<QString> ElementValue(const QStringList& Lines, const QString& Name);

// Edits the first line, from the top, that holds the element's opening tag "<Name>" or its
// self-closing tag ("<Name/>", "<Name />"). A line holding nothing but the element and blanks
// becomes ElementLine(Name, Value); otherwise only the element, from its opening tag to its
// closing tag on that line (or the self-closing tag), becomes ElementText(Name, Value) and the
// rest of the line stays. eeUnclosed, changing nothing, when the closing tag is not on that line.
TElementEdit ReplaceElementLine(QStringList& Lines, const QString& Name, const QString& Value);

// Rewrites the edition's Setting.xml: lon, lat, areaCode and amp always, pref and city only when
// not empty, each edited as ReplaceElementLine does; elements missing from the file are not
// added. The file keeps its encoding and every byte that is not part of a replaced element; lines
// end in CR LF. The file is replaced at once, so a failure leaves the old one whole.
// Raises EPelmorError, writing nothing, when the file cannot be read or written, when it lacks
// lon or lat, when an element's closing tag is not on its line, when a value holds a line break
// or another control character, or when a value holds a character the file's encoding cannot
// hold. When it lacks areaCode, amp, pref or city (of those to be written), the rest is written
// and one message (ShowMessage) names what the file lacks.
void WriteSettingFile(TAppType AppType,
                      const QString& Lon,
                      const QString& Lat,
                      const QString& AreaCode,
                      const QString& Amp,
                      const QString& Pref,
                      const QString& City);

// WGS84 (JGD2000) to the Tokyo datum by the published simplified linear formula.
TLonLatRec ConvertToTokyoDatum(const TLonLatRec& Value);
