#pragma once

#include "common/CommonUnit.h"

#include <QString>
#include <QStringList>

// The SignalNow client's Setting.xml is edited as a list of text lines: the lines of six elements
// are replaced, every other line is the client's and is written back as it was.

// A point in decimal degrees, longitude first.
struct TLonLatRec
{
    long double Longitude = 0;
    long double Latitude = 0;
};

// The index (from 0) of the first line, from the top, that holds the opening tag "<Name>"
// anywhere in it (exact, case-sensitive); -1 when none does, the list is empty or Name is empty.
int FindElementLine(const QStringList& Lines, const QString& Name);

// The replacement line "  <Name>Value</Name>"; &, < and > in the value become entity references.
QString ElementLine(const QString& Name, const QString& Value);

// Puts ElementLine(Name, Value) in place of the line FindElementLine finds; otherwise nothing.
void ReplaceElementLine(QStringList& Lines, const QString& Name, const QString& Value);

// Rewrites the edition's Setting.xml: lon, lat, areaCode and amp always, pref and city only when
// not empty; elements missing from the file are not added. The file keeps its encoding (UTF-8
// without a mark is recognised) and every line that is not replaced keeps its bytes; lines end
// in CR LF. The file is replaced at once, so a failure leaves the old one whole. Raises
// EPelmorError when the file cannot be read or written, when a value holds a line break, or when
// a value holds a character the file's encoding cannot hold; nothing is written then.
void WriteSettingFile(TAppType AppType,
                      const QString& Lon,
                      const QString& Lat,
                      const QString& AreaCode,
                      const QString& Amp,
                      const QString& Pref,
                      const QString& City);

// WGS84 (JGD2000) to the Tokyo datum by the published simplified linear formula.
TLonLatRec ConvertToTokyoDatum(const TLonLatRec& Value);
