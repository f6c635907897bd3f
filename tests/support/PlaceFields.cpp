/*
 * Supplies sample places and renders a place as text in two ways: one line for a failed
 * comparison, and one section of a preset file. Both renderings list the fields by hand, so a
 * field added to TPlaceFieldsRec must be added to each, while the defaulted operator== takes it in
 * by itself.
 */
#include "tests/support/PlaceFields.h"

#include <QList>
#include <QStringList>
#include <QTest>

#include <utility>

// ChiyodaPlace() joins to a text starting "|139.7|35.7||", its name and address being empty. The
// caller owns the returned array and frees it with delete[], as QTest does.
char* toString(const TPlaceFieldsRec& place)
{
    const QStringList values{place.Name,
                             place.Longitude,
                             place.Latitude,
                             place.Address,
                             place.Pref,
                             place.City,
                             place.AreaName,
                             place.AreaCode,
                             place.Amplification};
    return QTest::toString(values.join(u'|'));
}

TPlaceFieldsRec ChiyodaPlace()
{
    return {.Name = QString(),
            .Longitude = QStringLiteral("139.7"),
            .Latitude = QStringLiteral("35.7"),
            .Address = QString(),
            .Pref = QStringLiteral("東京都"),
            .City = QStringLiteral("千代田区"),
            .AreaName = QStringLiteral("東京都２３区"),
            .AreaCode = QStringLiteral("350"),
            .Amplification = QStringLiteral("1.23")};
}

TPlaceFieldsRec OsakaOfficePreset()
{
    return {.Name = QStringLiteral("会社"),
            .Longitude = QStringLiteral("135.5"),
            .Latitude = QStringLiteral("34.7"),
            .Address = QStringLiteral("大阪府大阪市北区"),
            .Pref = QStringLiteral("大阪府"),
            .City = QStringLiteral("大阪市北区"),
            .AreaName = QStringLiteral("大阪府北部"),
            .AreaCode = QStringLiteral("550"),
            .Amplification = QStringLiteral("2.1")};
}

QString PresetSection(int index, const TPlaceFieldsRec& place)
{
    // A list rather than a map, because the order of the keys is part of the result. Two keys
    // differ from their members: PrefName and CityName.
    const QList<std::pair<QString, QString>> keys{{QStringLiteral("Name"), place.Name},
                                                  {QStringLiteral("Longitude"), place.Longitude},
                                                  {QStringLiteral("Latitude"), place.Latitude},
                                                  {QStringLiteral("Address"), place.Address},
                                                  {QStringLiteral("PrefName"), place.Pref},
                                                  {QStringLiteral("CityName"), place.City},
                                                  {QStringLiteral("AreaName"), place.AreaName},
                                                  {QStringLiteral("AreaCode"), place.AreaCode},
                                                  {QStringLiteral("Amplification"), place.Amplification}};
    QString text = QStringLiteral("[CP%1]\r\n").arg(index);
    // Values go in as they are, without escaping, and an empty one still gets its line, such as
    // "Address=".
    for (const auto& [key, value] : keys) {
        text += key + u'=' + value + QStringLiteral("\r\n");
    }
    // The blank line ends the section, so several sections can simply be joined into one file.
    return text + QStringLiteral("\r\n");
}
