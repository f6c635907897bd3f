#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <optional>

// The eight texts of a place, in the order the form lists its boxes.
enum class TPlaceField
{
    pfLongitude,
    pfLatitude,
    pfAddress,
    pfPref,
    pfCity,
    pfAreaName,
    pfAreaCode,
    pfAmplification,
};
inline constexpr int PlaceFieldCount = 8;
inline constexpr std::array<TPlaceField, PlaceFieldCount> AllPlaceFields = {
    TPlaceField::pfLongitude,
    TPlaceField::pfLatitude,
    TPlaceField::pfAddress,
    TPlaceField::pfPref,
    TPlaceField::pfCity,
    TPlaceField::pfAreaName,
    TPlaceField::pfAreaCode,
    TPlaceField::pfAmplification,
};

// Every field but the coordinates: what is found for a point.
bool IsPlaceDetail(TPlaceField field);

// The field's name as the form labels it ("経度", "都道府県", …).
QString PlaceFieldName(TPlaceField field);

// A point of the earth in decimal degrees (WGS84).
struct TPlacePoint
{
    long double Longitude = 0;
    long double Latitude = 0;
};

// Two points are the same when they agree within a billionth of a degree (a tenth of a
// millimetre): the map page reports its numbers as doubles written by its script.
bool IsSamePoint(const std::optional<TPlacePoint>& a, const std::optional<TPlacePoint>& b);

// "経度 139.7、緯度 35.6" for the messages that name a point; "経度・緯度なし" for none.
QString PointText(const std::optional<TPlacePoint>& point);

// The coordinates of two texts as a point of the earth; none when either is empty, not a decimal
// number (NormalizeDecimal) or outside -180..180 / -90..90.
std::optional<TPlacePoint> PointOf(const QString& longitude, const QString& latitude);

// The six details of a place.
struct TPlaceDetailsRec
{
    QString Address;
    QString Pref;
    QString City;
    QString AreaName;
    QString AreaCode;
    QString Amplification;
};

// A detail shown beside coordinates it was not found for.
struct TStaleDetailRec
{
    TPlaceField Field = TPlaceField::pfAddress;
    std::optional<TPlacePoint> FoundFor; // none: found while the fields held no point
    // Not empty: worked out from this address alone (searched without the map), which names no
    // point; FoundFor is then none.
    QString FoundForAddress;
};

// A place taken once to be checked, shown in the question and written to every edition: the
// coordinates parsed and written with a dot in ASCII whatever the desktop's locale, the details
// with blanks trimmed and the amplification factor in ASCII when it is a decimal number.
struct TPlaceRec
{
    TPlacePoint Point;
    QString LongitudeText;
    QString LatitudeText;
    TPlaceDetailsRec Details;
    // The details that belong to another point than these coordinates.
    QList<TStaleDetailRec> StaleDetails;
};

// The place the form shows: its eight texts, and for each detail the point it was found for, so
// that details never stand silently beside another point. The form's boxes are views of it: they
// show its texts (TextChanged) and hand it what is typed (Edit).
class TPlace : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TPlace)

public:
    explicit TPlace(QObject* parent = nullptr);
    ~TPlace() override;

    const QString& Text(TPlaceField field) const;
    TPlaceDetailsRec Details() const;
    // The coordinates as a point of the earth (PointOf); none while they are not one.
    std::optional<TPlacePoint> Point() const;
    // The details (not empty) that were found for another point than Point().
    QList<TStaleDetailRec> StaleDetails() const;

    // A text typed or set in a box. A detail typed belongs to the point the fields hold now; typed
    // coordinates leave the details with the point they were found for. The address is kept as
    // CleanAddressText makes it.
    void Edit(TPlaceField field, const QString& text);
    // True when the coordinates shown were typed by the user (they moved the point since it last
    // came from the map, a preset or the client's file) and are not the point whose details were
    // last looked up: coordinates the user typed for an address searched without the map.
    bool CoordinatesTypedForAddress() const;
    // A position the map reports. False, changing nothing, when it is the point the fields hold;
    // otherwise the coordinates become these texts and the details are emptied.
    bool MoveTo(const QString& longitude, const QString& latitude);
    // The details found for point.
    void SetDetails(const TPlaceDetailsRec& details, const std::optional<TPlacePoint>& point);
    // Prefecture, municipality, area name and code worked out from area.Address alone (a search
    // without the map): they belong to that address, not to a point, and stand beside the
    // coordinates as a whole place only while CoordinatesTypedForAddress(). The amplification
    // factor of area is not used.
    void SetArea(const TPlaceDetailsRec& area);
    // Coordinates and details that belong together (a preset, the client's place).
    void SetWhole(const QString& longitude, const QString& latitude, const TPlaceDetailsRec& details);
    // The details emptied: the fields hold the coordinates alone.
    void ClearDetails();

    // The place as it is written. Raises EPelmorError naming the field when a coordinate is empty,
    // not a number, or not one of the earth.
    TPlaceRec Snapshot() const;

Q_SIGNALS:
    // A text changed, by whatever path.
    void TextChanged(TPlaceField field, const QString& text);

private:
    // Where a detail was found: for a point (none while the fields held no point), or from an
    // address alone.
    struct TOrigin
    {
        std::optional<TPlacePoint> Point;
        QString Address; // not empty: from this address alone
    };

    void SetText(TPlaceField field, const QString& text);
    void SetDetail(TPlaceField field, const QString& text, const TOrigin& origin);

    std::array<QString, PlaceFieldCount> FTexts;
    std::array<TOrigin, PlaceFieldCount> FOrigins;
    // The user moved the point by typing since the coordinates last came with their details.
    bool FCoordinatesTyped = false;
    // The point whose details were last looked up (details found for it, a preset, the client's
    // file); none since the details were emptied.
    std::optional<TPlacePoint> FLookedUpFor;
};
