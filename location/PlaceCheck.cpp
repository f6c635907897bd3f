#include "location/PlaceCheck.h"

#include "common/PelmorError.h"
#include "location/AreaCodeClass.h"

#include <functional>

namespace {
constexpr long double southBound = 20;
constexpr long double northBound = 46;
constexpr long double westBound = 122;
constexpr long double eastBound = 154;

// The checks a place meets before it is written without a question, in the order the question
// names them. Each gives the sentence that says what is odd, or nothing.
using TPlaceCheck = std::function<QString(const TPlaceCheckRec&, const TAreaCode&)>;

const TPlaceCheck placeChecks[] = {
    [](const TPlaceCheckRec& place, const TAreaCode&) {
        return IsInJShisBounds(place.Latitude, place.Longitude)
                   ? QString()
                   : QStringLiteral("日本の範囲（北緯20〜46度、東経122〜154度）の外の場所です。");
    },
    [](const TPlaceCheckRec& place, const TAreaCode&) {
        return place.AreaCode.isEmpty() ? QStringLiteral("エリアコードが空です。") : QString();
    },
    [](const TPlaceCheckRec& place, const TAreaCode& areas) {
        return place.AreaCode.isEmpty() || areas.AreaNameOfCode(place.AreaCode)
                   ? QString()
                   : QStringLiteral("エリアコード「%1」はエリアの表にありません。").arg(place.AreaCode);
    },
    // The client takes only the code; a name shown beside it that is another area's is the sign of
    // a place put together from two.
    [](const TPlaceCheckRec& place, const TAreaCode& areas) {
        const std::optional<QString> name = areas.AreaNameOfCode(place.AreaCode);
        return !name || place.AreaName.isEmpty() || *name == place.AreaName
                   ? QString()
                   : QStringLiteral("エリア名「%1」はエリアコード「%2」のエリア名「%3」と違います。")
                         .arg(place.AreaName, place.AreaCode, *name);
    },
    [](const TPlaceCheckRec& place, const TAreaCode&) {
        return place.Amplification.isEmpty() ? QStringLiteral("地盤増幅率が空です。") : QString();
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

QStringList OddPlaceNotes(const TPlaceCheckRec& place, const TAreaCode& areas)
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
