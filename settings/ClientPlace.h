#pragma once

#include "common/CommonUnit.h"
#include "settings/SignalNowSetting.h"

#include <QList>
#include <QString>

#include <optional>

// The place an edition of the client is set to now, as its Setting.xml holds it. The file is
// only read.
struct TClientPlaceRec
{
    TAppType AppType = apExpress;
    long double Longitude = 0; // WGS84, also for the Professional edition
    long double Latitude = 0;
    // The coordinates as the form shows them: the Express file's own texts, the Professional
    // edition's converted back and written with 15 significant digits.
    QString LongitudeText;
    QString LatitudeText;
    QString AreaCode;
    QString Amp;
    QString Pref;
    QString City;
};

// The edition's place from the values its file holds; none when lon or lat holds no number or
// lies outside -180..180 / -90..90. The Professional edition's coordinates come back in WGS84.
std::optional<TClientPlaceRec> ClientPlaceOf(TAppType AppType, const TSettingValuesRec& values);

// The place's six values as the form shows them (the coordinates as LongitudeText and
// LatitudeText hold them).
TSettingValuesRec ShownValues(const TClientPlaceRec& place);

// The edition's place from its settings file; none when the file does not exist, cannot be read
// or holds no number in lon or lat. The Professional edition's coordinates come back in WGS84.
std::optional<TClientPlaceRec> ReadClientPlace(TAppType AppType);
// The same from a file of the edition other than the one in use (one of several found).
std::optional<TClientPlaceRec> ReadClientPlaceAt(TAppType AppType, const QString& path);

// The most characters a value of the form's boxes holds (a line edit's limit): a longer value
// would be cut where it is shown and then written back so.
inline constexpr qsizetype ClientValueMaxLength = 32767;

// Raises EPelmorError when a value of the place (lon, lat, areaCode, amp, pref, city as the file
// holds them) is longer than ClientValueMaxLength, naming the edition, the file, the element and
// its length.
void CheckClientPlaceLengths(const TClientPlaceRec& place);

// The place of each edition that holds one, Express first.
QList<TClientPlaceRec> ReadClientPlaces();

// Two editions hold the same place when its coordinates agree within a millionth of a second of
// arc (the Tokyo datum's round trip stays far inside it) and its area code and amplification
// factor are the same text.
bool IsSamePlace(const TClientPlaceRec& a, const TClientPlaceRec& b);
