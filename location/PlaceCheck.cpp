#include "location/PlaceCheck.h"

#include "common/NumberFormat.h"
#include "common/PelmorError.h"
#include "common/TextRules.h"
#include "location/AreaCodeClass.h"
#include "location/Place.h"

#include <algorithm>
#include <functional>

namespace {
constexpr long double southBound = 20;
constexpr long double northBound = 46;
constexpr long double westBound = 122;
constexpr long double eastBound = 154;

// The checks a place meets before it is written without a question, in the order the question
// names them. Each gives the sentence that says what is odd, or nothing.
using TPlaceCheck = std::function<QString(const TPlaceRec&, const TAreaCode&)>;

const TPlaceCheck placeChecks[] = {
    [](const TPlaceRec& place, const TAreaCode&) {
        return IsInJShisBounds(place.Point.Latitude, place.Point.Longitude)
                   ? QString()
                   : QStringLiteral("日本の範囲（北緯20〜46度、東経122〜154度）の外の場所です。");
    },
    [](const TPlaceRec& place, const TAreaCode&) {
        return place.Details.AreaCode.isEmpty() ? QStringLiteral("エリアコードが空です。") : QString();
    },
    [](const TPlaceRec& place, const TAreaCode& areas) {
        return place.Details.AreaCode.isEmpty() || areas.AreaNameOfCode(place.Details.AreaCode)
                   ? QString()
                   : QStringLiteral("エリアコード「%1」はエリアの表にありません。")
                         .arg(OutsideText(place.Details.AreaCode));
    },
    // The client takes only the code; a name shown beside it that is another area's is the sign of
    // a place put together from two.
    [](const TPlaceRec& place, const TAreaCode& areas) {
        const std::optional<QString> name = areas.AreaNameOfCode(place.Details.AreaCode);
        return !name || place.Details.AreaName.isEmpty() || *name == place.Details.AreaName
                   ? QString()
                   : QStringLiteral("エリア名「%1」はエリアコード「%2」のエリア名「%3」と違います。")
                         .arg(OutsideText(place.Details.AreaName), OutsideText(place.Details.AreaCode), *name);
    },
    [](const TPlaceRec& place, const TAreaCode&) {
        return place.Details.Amplification.isEmpty() ? QStringLiteral("地盤増幅率が空です。") : QString();
    },
    // The client reads the factor as a number, as the J-SHIS service writes it.
    [](const TPlaceRec& place, const TAreaCode&) {
        return place.Details.Amplification.isEmpty() || NormalizePlainDecimal(place.Details.Amplification)
                   ? QString()
                   : QStringLiteral("地盤増幅率「%1」は数値ではありません。")
                         .arg(OutsideText(place.Details.Amplification));
    },
    [](const TPlaceRec& place, const TAreaCode&) {
        return StaleDetailsNote(place.StaleDetails, place.Point);
    },
    // The file keeps its own prefecture and municipality when the place has none to give.
    [](const TPlaceRec& place, const TAreaCode&) {
        QStringList kept;
        if (place.Details.Pref.isEmpty()) {
            kept.append(PlaceFieldName(TPlaceField::pfPref));
        }
        if (place.Details.City.isEmpty()) {
            kept.append(PlaceFieldName(TPlaceField::pfCity));
        }
        return kept.isEmpty() ? QString()
                              : QStringLiteral("%1が空です。設定ファイルの%1は今の値のまま残ります。")
                                    .arg(kept.join(QStringLiteral("・")));
    },
};
} // namespace

bool IsInJShisBounds(long double latitude, long double longitude)
{
    return latitude >= southBound && latitude <= northBound && longitude >= westBound && longitude <= eastBound;
}

void CheckCoordinateRange(long double longitude, long double latitude)
{
    // Written as negations so that a NaN is refused too.
    if (!(longitude >= -180 && longitude <= 180)) {
        throw EPelmorError(QStringLiteral("経度: -180 から 180 までの値を入力してください。"));
    }
    if (!(latitude >= -90 && latitude <= 90)) {
        throw EPelmorError(QStringLiteral("緯度: -90 から 90 までの値を入力してください。"));
    }
}

QStringList OddPlaceNotes(const TPlaceRec& place, const TAreaCode& areas)
{
    QStringList notes;
    for (const TPlaceCheck& check : placeChecks) {
        const QString note = check(place, areas);
        if (!note.isEmpty()) {
            notes.append(note);
        }
    }
    return notes;
}

QString StaleDetailsNote(const QList<TStaleDetailRec>& stale, const std::optional<TPlacePoint>& shown)
{
    // One sentence per origin, in the order the details are listed.
    const auto sameOrigin = [](const TStaleDetailRec& a, const TStaleDetailRec& b) {
        return a.FoundForAddress == b.FoundForAddress && IsSamePoint(a.FoundFor, b.FoundFor);
    };
    QList<TStaleDetailRec> origins;
    for (const TStaleDetailRec& detail : stale) {
        if (std::none_of(origins.cbegin(), origins.cend(), [&](const TStaleDetailRec& origin) {
                return sameOrigin(origin, detail);
            })) {
            origins.append(detail);
        }
    }
    QStringList sentences;
    for (const TStaleDetailRec& origin : origins) {
        QStringList fields;
        for (const TStaleDetailRec& detail : stale) {
            if (sameOrigin(origin, detail)) {
                fields.append(PlaceFieldName(detail.Field));
            }
        }
        const QString names = fields.join(QStringLiteral("・"));
        if (!origin.FoundForAddress.isEmpty()) {
            sentences.append(
                QStringLiteral("%1は、住所「%2」から求めた値で、今の経度・緯度（%3）の地点で求めた値ではありません。")
                    .arg(names, origin.FoundForAddress, PointText(shown)));
            continue;
        }
        const QString where = origin.FoundFor
                                  ? QStringLiteral("別の地点（%1）で求めた値です").arg(PointText(origin.FoundFor))
                                  : QStringLiteral("経度・緯度が入る前に求めた値です");
        sentences.append(QStringLiteral("%1は、今の経度・緯度ではなく、%2。").arg(names, where));
    }
    return sentences.join(QStringLiteral("\n・"));
}
