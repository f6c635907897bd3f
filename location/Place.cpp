/*
 * Keeps a place's texts together with where each detail was found, so that details can be told
 * from coordinates they do not belong to. Text changes end in SetText, which signals real changes
 * alone; details pass through SetDetail, which records their origin first. StaleDetails weighs
 * those origins against the point parsed afresh from the coordinate texts. Typed coordinates are
 * tracked by FCoordinatesTyped and FLookedUpFor together, and Snapshot turns the whole into a
 * checked, normalized record.
 */
#include "location/Place.h"

#include "common/NumberFormat.h"
#include "common/PelmorError.h"
#include "common/TextRules.h"
#include "location/PlaceCheck.h"

#include <cmath>

namespace {
// The enumerators run from 0 to 7 and index FTexts and FOrigins directly, so a new field needs
// PlaceFieldCount and AllPlaceFields extended with it.
int indexOf(TPlaceField field)
{
    return static_cast<int>(field);
}

// The number of a coordinate text; raises EPelmorError naming the field when there is none.
TDecimalRec coordinateValue(const QString& text, TPlaceField field)
{
    // Tested before parsing so that a blank box gets its own message instead of being called a bad
    // number.
    if (TrimBlanks(text).isEmpty()) {
        throw EPelmorError(QStringLiteral("%1: 値が入力されていません。").arg(PlaceFieldName(field)));
    }
    const std::optional<TDecimalRec> number = NormalizeDecimal(text);
    if (!number) {
        throw EPelmorError(
            QStringLiteral("%1: '%2' は浮動小数点数ではありません").arg(PlaceFieldName(field), OutsideText(text)));
    }
    return *number;
}
} // namespace

bool IsPlaceDetail(TPlaceField field)
{
    return field != TPlaceField::pfLongitude && field != TPlaceField::pfLatitude;
}

QString PlaceFieldName(TPlaceField field)
{
    switch (field) {
    case TPlaceField::pfLongitude:
        return QStringLiteral("経度");
    case TPlaceField::pfLatitude:
        return QStringLiteral("緯度");
    case TPlaceField::pfAddress:
        return QStringLiteral("住所");
    case TPlaceField::pfPref:
        return QStringLiteral("都道府県");
    case TPlaceField::pfCity:
        return QStringLiteral("市区町村");
    case TPlaceField::pfAreaName:
        return QStringLiteral("エリア名");
    case TPlaceField::pfAreaCode:
        return QStringLiteral("エリアコード");
    case TPlaceField::pfAmplification:
        return QStringLiteral("地盤増幅率");
    }
    return {};
}

bool IsSamePoint(const std::optional<TPlacePoint>& a, const std::optional<TPlacePoint>& b)
{
    // Two absent points count as the same, an absent and a present one as different.
    if (!a || !b) {
        return !a && !b;
    }
    // A point goes to the page and comes back as a double written by the page's script: the
    // same point within a few units in the last place of a double.
    constexpr long double samePoint = 1e-9L;
    return std::fabs(a->Longitude - b->Longitude) <= samePoint && std::fabs(a->Latitude - b->Latitude) <= samePoint;
}

QString PointText(const std::optional<TPlacePoint>& point)
{
    if (!point) {
        return QStringLiteral("経度・緯度なし");
    }
    return QStringLiteral("経度 %1、緯度 %2").arg(FloatToText(point->Longitude), FloatToText(point->Latitude));
}

std::optional<TPlacePoint> PointOf(const QString& longitude, const QString& latitude)
{
    const std::optional<TDecimalRec> lon = NormalizeDecimal(longitude);
    const std::optional<TDecimalRec> lat = NormalizeDecimal(latitude);
    // The negated comparisons refuse a NaN as well; exactly 180 or 90 still passes.
    if (!lon || !lat || !(std::fabs(lon->Value) <= 180) || !(std::fabs(lat->Value) <= 90)) {
        return std::nullopt;
    }
    return TPlacePoint{lon->Value, lat->Value};
}

TPlace::TPlace(QObject* parent)
    : QObject(parent)
{
}

TPlace::~TPlace() = default;

const QString& TPlace::Text(TPlaceField field) const
{
    return FTexts.at(indexOf(field));
}

TPlaceDetailsRec TPlace::Details() const
{
    return {Text(TPlaceField::pfAddress),
            Text(TPlaceField::pfPref),
            Text(TPlaceField::pfCity),
            Text(TPlaceField::pfAreaName),
            Text(TPlaceField::pfAreaCode),
            Text(TPlaceField::pfAmplification)};
}

std::optional<TPlacePoint> TPlace::Point() const
{
    return PointOf(Text(TPlaceField::pfLongitude), Text(TPlaceField::pfLatitude));
}

QList<TStaleDetailRec> TPlace::StaleDetails() const
{
    const std::optional<TPlacePoint> point = Point();
    QList<TStaleDetailRec> stale;
    for (const TPlaceField field : AllPlaceFields) {
        if (!IsPlaceDetail(field) || TrimBlanks(Text(field)).isEmpty()) {
            continue;
        }
        const TOrigin& origin = FOrigins.at(indexOf(field));
        // A detail found from an address has no point to compare, so it is judged by whether the
        // coordinates were typed for an address.
        if (!origin.Address.isEmpty()) {
            if (!CoordinatesTypedForAddress()) {
                stale.append({field, std::nullopt, origin.Address});
            }
        } else if (!IsSamePoint(origin.Point, point)) {
            stale.append({field, origin.Point, {}});
        }
    }
    return stale;
}

bool TPlace::CoordinatesTypedForAddress() const
{
    const std::optional<TPlacePoint> point = Point();
    // Typed back to the point whose details were looked up, the coordinates are that point's, not
    // the address's.
    return FCoordinatesTyped && point && !IsSamePoint(FLookedUpFor, point);
}

void TPlace::SetText(TPlaceField field, const QString& text)
{
    // Cleaned here too, because SetDetails gets here without passing through Edit.
    const QString value = field == TPlaceField::pfAddress ? CleanAddressText(text) : text;
    QString& current = FTexts.at(indexOf(field));
    // Stopping on an equal text keeps a box that hands back what it was just shown from setting
    // off another signal.
    if (current == value) {
        return;
    }
    current = value;
    Q_EMIT TextChanged(field, value);
}

void TPlace::SetDetail(TPlaceField field, const QString& text, const TOrigin& origin)
{
    // Stored apart from the text, since SetText returns early when a new point yields the same
    // prefecture; the origin must still move to that point.
    FOrigins.at(indexOf(field)) = origin;
    SetText(field, text);
}

void TPlace::Edit(TPlaceField field, const QString& text)
{
    const QString value = field == TPlaceField::pfAddress ? CleanAddressText(text) : text;
    // An unchanged text is no edit: the detail keeps its recorded origin instead of being tied to
    // the current point.
    if (Text(field) == value) {
        return;
    }
    if (IsPlaceDetail(field)) {
        SetDetail(field, value, {Point(), {}});
        return;
    }
    const std::optional<TPlacePoint> before = Point();
    SetText(field, value);
    // Typing 139.70 over 139.7 changes the text but not the point, so the flag stays as it was.
    // Emptying a box that completed a valid point does set it.
    if (!IsSamePoint(before, Point())) {
        FCoordinatesTyped = true;
    }
}

bool TPlace::MoveTo(const QString& longitude, const QString& latitude)
{
    const std::optional<TPlacePoint> reported = PointOf(longitude, latitude);
    // Without the test of reported, an unreadable position would equal fields that hold no point
    // and be dropped; as it is, its texts are taken over.
    if (reported && IsSamePoint(reported, Point())) {
        return false;
    }
    // Each call signals at once, so a listener to the longitude's change still sees the old
    // latitude and details.
    SetText(TPlaceField::pfLongitude, longitude);
    SetText(TPlaceField::pfLatitude, latitude);
    FCoordinatesTyped = false;
    // The details of the previous place must not stay beside the new coordinates, where
    // "設定更新" would write them together.
    ClearDetails();
    return true;
}

void TPlace::SetDetails(const TPlaceDetailsRec& details, const std::optional<TPlacePoint>& point)
{
    const TOrigin origin{point, {}};
    SetDetail(TPlaceField::pfAddress, details.Address, origin);
    SetDetail(TPlaceField::pfAreaName, details.AreaName, origin);
    SetDetail(TPlaceField::pfAreaCode, details.AreaCode, origin);
    SetDetail(TPlaceField::pfAmplification, details.Amplification, origin);
    SetDetail(TPlaceField::pfPref, details.Pref, origin);
    SetDetail(TPlaceField::pfCity, details.City, origin);
    // FCoordinatesTyped is left alone: once the typed point itself has been looked up, this match
    // is what makes CoordinatesTypedForAddress false.
    FLookedUpFor = point;
}

void TPlace::SetArea(const TPlaceDetailsRec& area)
{
    // An address searched without the map names no point: the coordinates shown may be any
    // other place's (the client's, the last one clicked).
    const TOrigin origin{std::nullopt, area.Address};
    // The address and amplification texts keep their own origins, so a factor found for a clicked
    // point remains tied to that point.
    SetDetail(TPlaceField::pfAreaName, area.AreaName, origin);
    SetDetail(TPlaceField::pfAreaCode, area.AreaCode, origin);
    SetDetail(TPlaceField::pfPref, area.Pref, origin);
    SetDetail(TPlaceField::pfCity, area.City, origin);
}

void TPlace::SetWhole(const QString& longitude, const QString& latitude, const TPlaceDetailsRec& details)
{
    SetText(TPlaceField::pfLongitude, longitude);
    SetText(TPlaceField::pfLatitude, latitude);
    FCoordinatesTyped = false;
    // Point() must be read after both coordinates are set, or the details would be tied to the
    // previous place.
    SetDetails(details, Point());
}

void TPlace::ClearDetails()
{
    SetDetails(TPlaceDetailsRec{}, Point());
    // Must follow SetDetails, which has just stored the current point here; left in place, it
    // would make coordinates typed for an address look already looked up.
    FLookedUpFor.reset();
}

TPlaceRec TPlace::Snapshot() const
{
    // Parsed separately rather than through Point(), which gives none for every failure and could
    // not name the field at fault.
    const TDecimalRec longitude = coordinateValue(Text(TPlaceField::pfLongitude), TPlaceField::pfLongitude);
    const TDecimalRec latitude = coordinateValue(Text(TPlaceField::pfLatitude), TPlaceField::pfLatitude);
    CheckCoordinateRange(longitude.Value, latitude.Value);

    TPlaceRec place;
    place.Point = {longitude.Value, latitude.Value};
    place.LongitudeText = longitude.Text;
    place.LatitudeText = latitude.Text;
    const TPlaceDetailsRec shown = Details();
    const std::optional<TDecimalRec> amplification = NormalizePlainDecimal(shown.Amplification);
    place.Details = {TrimBlanks(shown.Address),
                     TrimBlanks(shown.Pref),
                     TrimBlanks(shown.City),
                     TrimBlanks(shown.AreaName),
                     TrimBlanks(shown.AreaCode),
                     amplification ? amplification->Text : TrimBlanks(shown.Amplification)};
    place.StaleDetails = StaleDetails();
    return place;
}
