#include "settings/ClientPlace.h"

#include "common/NumberFormat.h"
#include "common/PelmorError.h"
#include "common/TextRules.h"
#include "settings/SettingXml.h"
#include "settings/TokyoDatum.h"

#include <QFileInfo>

#include <cmath>
#include <utility>

namespace {
// A millionth of a second of arc, in degrees.
constexpr long double samePlaceTolerance = 1e-6L / 3600;

std::optional<long double> Coordinate(const std::optional<QString>& text)
{
    if (!text) {
        return std::nullopt;
    }
    // Written with a full stop, or by this tool with the user's decimal separator; an XML number
    // may stand between blanks and line ends.
    for (const QChar separator : {QChar(u'.'), UserDecimalSeparator()}) {
        try {
            const long double value = TextToFloat(TrimText(*text), separator);
            return std::isfinite(value) ? std::optional<long double>(value) : std::nullopt;
        } catch (const EPelmorError&) {
        }
    }
    return std::nullopt;
}
} // namespace

TLonLatRec ConvertFromTokyoDatum(const TLonLatRec& Value)
{
    using namespace TokyoDatum;
    // Tokyo = M * WGS84 - offset with M = [[1 + lonFromLon, lonFromLat], [-latFromLon, 1 + latFromLat]].
    const long double lonSide = Value.Longitude + lonOffset;
    const long double latSide = Value.Latitude + latOffset;
    const long double a = 1 + lonFromLon;
    const long double d = 1 + latFromLat;
    const long double determinant = a * d + lonFromLat * latFromLon;
    return {(lonSide * d - lonFromLat * latSide) / determinant, (a * latSide + latFromLon * lonSide) / determinant};
}

std::optional<TClientPlaceRec> ReadClientPlace(TAppType AppType)
{
    return ReadClientPlaceAt(AppType, GetSettingFilePath(AppType));
}

std::optional<TClientPlaceRec> ReadClientPlaceAt(TAppType AppType, const QString& path)
{
    if (!QFileInfo(path).isFile()) {
        return std::nullopt;
    }
    TSettingTextRec file;
    try {
        file = ReadSettingText(path);
    } catch (const EPelmorError&) {
        return std::nullopt; // the client's file; the update reports what is wrong with it
    }
    // The same search as the update's, all six elements at once.
    const QStringList names{QStringLiteral("lon"),  QStringLiteral("lat"),  QStringLiteral("areaCode"),
                            QStringLiteral("amp"),  QStringLiteral("pref"), QStringLiteral("city")};
    const QList<TSettingElementRec> elements = FindSettingElements(file.Body.Text, names);
    const auto valueOf = [&elements](const QString& name) -> std::optional<QString> {
        for (const TSettingElementRec& element : elements) {
            if (element.Name == name && element.Found == TElementFound::efFound) {
                return element.Value;
            }
        }
        return std::nullopt;
    };
    const std::optional<QString> lonText = valueOf(QStringLiteral("lon"));
    const std::optional<QString> latText = valueOf(QStringLiteral("lat"));
    const std::optional<long double> lon = Coordinate(lonText);
    const std::optional<long double> lat = Coordinate(latText);
    if (!lon || !lat) {
        return std::nullopt;
    }
    TClientPlaceRec place;
    place.AppType = AppType == apExpress ? apExpress : apProfessional;
    TLonLatRec point{*lon, *lat};
    if (place.AppType == apExpress) {
        place.LongitudeText = TrimText(*lonText);
        place.LatitudeText = TrimText(*latText);
    } else {
        point = ConvertFromTokyoDatum(point);
        place.LongitudeText = FloatToStr(point.Longitude);
        place.LatitudeText = FloatToStr(point.Latitude);
    }
    if (!(std::abs(point.Longitude) <= 180 && std::abs(point.Latitude) <= 90)) {
        return std::nullopt;
    }
    place.Longitude = point.Longitude;
    place.Latitude = point.Latitude;
    place.AreaCode = valueOf(QStringLiteral("areaCode")).value_or(QString());
    place.Amp = valueOf(QStringLiteral("amp")).value_or(QString());
    place.Pref = valueOf(QStringLiteral("pref")).value_or(QString());
    place.City = valueOf(QStringLiteral("city")).value_or(QString());
    return place;
}

void CheckClientPlaceLengths(const TClientPlaceRec& place)
{
    const QList<std::pair<QString, QString>> values{
        {QStringLiteral("lon"), place.LongitudeText},
        {QStringLiteral("lat"), place.LatitudeText},
        {QStringLiteral("areaCode"), place.AreaCode},
        {QStringLiteral("amp"), place.Amp},
        {QStringLiteral("pref"), place.Pref},
        {QStringLiteral("city"), place.City},
    };
    for (const auto& [name, value] : values) {
        if (value.size() > ClientValueMaxLength) {
            throw EPelmorError(
                QStringLiteral("%1 の設定ファイル \"%2\" の %3 の値は %4 文字あり、入力欄に入る %5 文字を"
                               "超えるため、現在の設定として読み込みませんでした。")
                    .arg(EditionName(place.AppType), GetSettingFilePath(place.AppType), name)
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
    return std::abs(a.Longitude - b.Longitude) <= samePlaceTolerance
           && std::abs(a.Latitude - b.Latitude) <= samePlaceTolerance && a.AreaCode == b.AreaCode && a.Amp == b.Amp;
}
