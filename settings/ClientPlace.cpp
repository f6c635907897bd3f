/*
 * Turns the six texts of an edition's settings file into a place in WGS84, so that the two
 * editions can be compared, and back into the texts the form shows. ReadClientPlace picks the
 * path, ReadClientPlaceAt reads the values, and ClientPlaceOf parses, converts and checks them.
 * Missing values or unusable coordinates come out as an empty optional, and ReadClientPlaces
 * leaves such an edition out. The length check stands apart from reading and raises instead, so a
 * caller that needs it must call it.
 */
#include "settings/ClientPlace.h"

#include "common/NumberFormat.h"
#include "common/PelmorError.h"
#include "common/TextRules.h"
#include "settings/SettingValues.h"
#include "settings/TokyoDatum.h"

#include <cmath>

namespace {
// A millionth of a second of arc, in degrees.
constexpr long double samePlaceTolerance = 1e-6L / 3600;

// The full stop is tried first, so a text valid with either separator is read with it. A failed
// parse moves on to the next separator; a number that is not finite ends the search with no
// result.
std::optional<long double> Coordinate(const QString& text)
{
    // Written with a full stop, or by this tool with the user's decimal separator; an XML number
    // may stand between blanks and line ends.
    for (const QChar separator : {QChar(u'.'), UserDecimalSeparator()}) {
        try {
            const long double value = TextToFloat(TrimText(text), separator);
            return std::isfinite(value) ? std::optional<long double>(value) : std::nullopt;
        } catch (const EPelmorError&) {
        }
    }
    return std::nullopt;
}
} // namespace

std::optional<TClientPlaceRec> ClientPlaceOf(TAppType AppType, const TSettingValuesRec& values)
{
    const std::optional<long double> lon = Coordinate(values.Lon);
    const std::optional<long double> lat = Coordinate(values.Lat);
    if (!lon || !lat) {
        return std::nullopt;
    }
    TClientPlaceRec place;
    place.AppType = EditionOf(AppType);
    TLonLatRec point{*lon, *lat};
    if (place.AppType == apExpress) {
        place.LongitudeText = TrimText(values.Lon);
        place.LatitudeText = TrimText(values.Lat);
    } else {
        // The texts are made from the converted numbers, so what is shown and what is compared
        // stay in one datum.
        point = ConvertFromTokyoDatum(point);
        place.LongitudeText = FloatToStr(point.Longitude);
        place.LatitudeText = FloatToStr(point.Latitude);
    }
    // Checked after the conversion, so the limits apply to the WGS84 values. Comparisons with NaN
    // are false, so the negated test refuses NaN too; exactly 180 and 90 pass.
    if (!(std::abs(point.Longitude) <= 180 && std::abs(point.Latitude) <= 90)) {
        return std::nullopt;
    }
    place.Longitude = point.Longitude;
    place.Latitude = point.Latitude;
    place.AreaCode = values.AreaCode;
    place.Amp = values.Amp;
    place.Pref = values.Pref;
    place.City = values.City;
    return place;
}

TSettingValuesRec ShownValues(const TClientPlaceRec& place)
{
    return {place.LongitudeText, place.LatitudeText, place.AreaCode, place.Amp, place.Pref, place.City};
}

std::optional<TClientPlaceRec> ReadClientPlace(TAppType AppType)
{
    return ReadClientPlaceAt(AppType, GetSettingFilePath(AppType));
}

std::optional<TClientPlaceRec> ReadClientPlaceAt(TAppType AppType, const QString& path)
{
    // The same search as the update's, all six elements at once.
    const std::optional<TSettingValuesRec> values = ReadSettingValuesAt(path);
    return values ? ClientPlaceOf(AppType, *values) : std::nullopt;
}

void CheckClientPlaceLengths(const TClientPlaceRec& place)
{
    const TSettingValuesRec values = ShownValues(place);
    for (const TSettingFieldRec& field : SettingFields) {
        const QString& value = values.*field.Value;
        // size() counts UTF-16 units, so a character outside the basic plane counts as two.
        // Exactly 32767 passes.
        if (value.size() > ClientValueMaxLength) {
            throw EPelmorError(
                QStringLiteral("%1 の設定ファイル \"%2\" の %3 の値は %4 文字あり、入力欄に入る %5 文字を"
                               "超えるため、現在の設定として読み込みませんでした。")
                    .arg(EditionName(place.AppType), GetSettingFilePath(place.AppType), field.NameText())
                    .arg(value.size())
                    .arg(ClientValueMaxLength));
        }
    }
}
QList<TClientPlaceRec> ReadClientPlaces()
{
    QList<TClientPlaceRec> places;
    for (const TAppType appType : {apExpress, apProfessional}) {
        if (std::optional<TClientPlaceRec> place = ReadClientPlace(appType)) {
            places.append(*place);
        }
    }
    return places;
}

bool IsSamePlace(const TClientPlaceRec& a, const TClientPlaceRec& b)
{
    // The tolerance is about 2.8e-10 degrees for each coordinate: 139.5 matches 139.5000000001 but
    // not 139.500000001. Pref and City are not compared.
    return std::abs(a.Longitude - b.Longitude) <= samePlaceTolerance
           && std::abs(a.Latitude - b.Latitude) <= samePlaceTolerance && a.AreaCode == b.AreaCode && a.Amp == b.Amp;
}
