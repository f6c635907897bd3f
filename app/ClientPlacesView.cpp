// Where the client is set now: read from each edition's Setting.xml (never written here), shown
// on the map as markers of their own, the place the map opens at, and the "before" of the
// question that "設定更新" asks.
#include "app/ClientPlacesView.h"

#include "app/ClientFilesView.h"
#include "common/TextRules.h"
#include "location/AreaCodeClass.h"
#include "location/Place.h"
#include "map/PageProtocol.h"

namespace {
QString OrNone(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("（なし）") : OutsideText(text);
}

QString AreaText(const TAreaCode& areas, const QString& code)
{
    if (code.isEmpty()) {
        return QStringLiteral("エリアコードなし");
    }
    const std::optional<QString> name = areas.AreaNameOfCode(code);
    return name ? QStringLiteral("%1（%2）").arg(*name, code) : QStringLiteral("エリアコード %1").arg(code);
}

// One marker per place; editions at the same place share one, which names both.
QList<TMapMarkerRec> ClientMarkers(const QList<TClientPlaceRec>& places, const TAreaCode& areas)
{
    QList<QList<TClientPlaceRec>> groups;
    for (const TClientPlaceRec& place : places) {
        auto same = std::find_if(groups.begin(), groups.end(), [&place](const QList<TClientPlaceRec>& group) {
            return IsSamePlace(group.first(), place);
        });
        if (same == groups.end()) {
            groups.append({place});
        } else {
            same->append(place);
        }
    }
    QList<TMapMarkerRec> markers;
    for (const QList<TClientPlaceRec>& group : groups) {
        QStringList editions;
        for (const TClientPlaceRec& place : group) {
            editions.append(EditionName(place.AppType));
        }
        const TClientPlaceRec& place = group.first();
        const QString title =
            QStringLiteral("%1 の現在の設定\n%2\n地盤増幅率: %3")
                .arg(editions.join(QStringLiteral("・")), AreaText(areas, place.AreaCode), OrNone(place.Amp));
        markers.append(TMapMarkerRec{double(place.Latitude), double(place.Longitude), title});
    }
    return markers;
}
} // namespace

TClientPlacesView::TClientPlacesView(const TAreaCode& areas, const TClientFilesView& files)
    : FAreas(areas)
    , FFiles(files)
{
}

TClientPlacesView::~TClientPlacesView() = default;

void TClientPlacesView::ReadNow()
{
    FClientPlaces = ReadClientPlaces();
    // Of several files found for an edition none is in use until the user chooses: none is shown.
    FClientPlaces.removeIf([this](const TClientPlaceRec& place) {
        return FFiles.Undecided(place.AppType);
    });
}

void TClientPlacesView::OpenAt(TPlace& shown) const
{
    if (FClientPlaces.isEmpty() || !shown.Text(TPlaceField::pfLongitude).isEmpty()
        || !shown.Text(TPlaceField::pfLatitude).isEmpty()) {
        return;
    }
    const TClientPlaceRec& place = FClientPlaces.first();
    // A value the boxes cannot hold whole is not shown cut (and written back cut): refused.
    CheckClientPlaceLengths(place);
    TPlaceDetailsRec details;
    details.Pref = place.Pref;
    details.City = place.City;
    details.AreaName = FAreas.AreaNameOfCode(place.AreaCode).value_or(QString());
    details.AreaCode = place.AreaCode;
    details.Amplification = place.Amp;
    shown.SetWhole(place.LongitudeText, place.LatitudeText, details);
}

QString TClientPlacesView::MarkersJson() const
{
    return ::MarkersJson(ClientMarkers(FClientPlaces, FAreas));
}

QString TClientPlacesView::MarkersScript() const
{
    return ShowClientPlacesScript(ClientMarkers(FClientPlaces, FAreas));
}

QString TClientPlacesView::Comparison(const TPlaceRec& place, const QList<TAppType>& editions) const
{
    const TPlaceDetailsRec& details = place.Details;
    QString text;
    for (const TAppType appType : editions) {
        const std::optional<TClientPlaceRec> current = ReadClientPlace(appType);
        text += QStringLiteral("\n\n%1（現在 → 新しい値）").arg(EditionName(appType));
        if (!current) {
            text += QStringLiteral("\n  現在の場所は設定ファイルから読めません。");
        }
        const TClientPlaceRec now = current.value_or(TClientPlaceRec{});
        const auto row = [&text, &current](const QString& label, const QString& before, const QString& after) {
            text += QStringLiteral("\n  %1: %2 → %3")
                        .arg(label, current ? OrNone(before) : QStringLiteral("？"), OrNone(after));
        };
        // An empty prefecture or municipality is not written: the file keeps its own.
        const auto kept = [](const QString& after) {
            return after.isEmpty() ? QStringLiteral("（書き込まず、今の値のまま）") : after;
        };
        row(QStringLiteral("エリア名"), FAreas.AreaNameOfCode(now.AreaCode).value_or(QString()), details.AreaName);
        row(QStringLiteral("エリアコード"), now.AreaCode, details.AreaCode);
        row(QStringLiteral("経度"), now.LongitudeText, place.LongitudeText);
        row(QStringLiteral("緯度"), now.LatitudeText, place.LatitudeText);
        row(QStringLiteral("地盤増幅率"), now.Amp, details.Amplification);
        row(QStringLiteral("都道府県"), now.Pref, kept(details.Pref));
        row(QStringLiteral("市区町村"), now.City, kept(details.City));
    }
    return text;
}
