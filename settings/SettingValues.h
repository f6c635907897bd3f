#pragma once

#include "common/CommonUnit.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <optional>

// The six values of an edition's Setting.xml that this tool reads and writes, as the file holds
// them (the Professional edition's coordinates in the Tokyo datum).
struct TSettingValuesRec
{
    QString Lon;
    QString Lat;
    QString AreaCode;
    QString Amp;
    QString Pref;
    QString City;

    bool operator==(const TSettingValuesRec&) const = default;
};

// One of the six elements: its name in the file and the value that goes into it.
struct TSettingFieldRec
{
    QStringView Name;
    QString TSettingValuesRec::*Value;
    // lon and lat: a file without both holds no place, and is neither read as one nor written.
    bool Place;
    // pref and city are written only when they hold something: the client keeps its own then.
    bool WrittenWhenEmpty;

    QString NameText() const { return Name.toString(); }
};

// The six elements in the order the client's file holds them.
inline constexpr std::array<TSettingFieldRec, 6> SettingFields{{
    {u"lon", &TSettingValuesRec::Lon, true, true},
    {u"lat", &TSettingValuesRec::Lat, true, true},
    {u"areaCode", &TSettingValuesRec::AreaCode, false, true},
    {u"amp", &TSettingValuesRec::Amp, false, true},
    {u"pref", &TSettingValuesRec::Pref, false, false},
    {u"city", &TSettingValuesRec::City, false, false},
}};

// The six element names, in the order of SettingFields.
QStringList SettingElementNames();

// The values of the six elements in the text of a settings file, found as the writer finds them
// (FindSettingElements, one search for all six); none when lon or lat is missing or cannot be
// told apart for sure. Any other element the text lacks comes back empty.
std::optional<TSettingValuesRec> SettingValuesOf(const QString& text);

// The same from the file at path; none also when it is not there or cannot be read.
std::optional<TSettingValuesRec> ReadSettingValuesAt(const QString& path);

// What the edition's file holds now; none when it cannot be read or lacks lon or lat. An element
// the file lacks comes back empty.
std::optional<TSettingValuesRec> ReadSettingValues(TAppType appType);
