#pragma once

#include <QMetaType>
#include <QString>

// A preset, and the detail fields it fills, by name.
struct TPlaceFieldsRec
{
    QString Name;
    QString Longitude;
    QString Latitude;
    QString Address;
    QString Pref;
    QString City;
    QString AreaName;
    QString AreaCode;
    QString Amplification;

    // The same place under another name, or with one field emptied.
    TPlaceFieldsRec Named(const QString& name) const
    {
        TPlaceFieldsRec place = *this;
        place.Name = name;
        return place;
    }
    TPlaceFieldsRec Without(QString TPlaceFieldsRec::*field) const
    {
        TPlaceFieldsRec place = *this;
        (place.*field).clear();
        return place;
    }

    bool operator==(const TPlaceFieldsRec&) const = default;
};

Q_DECLARE_METATYPE(TPlaceFieldsRec)

// For QCOMPARE: the nine values, "|" between them.
char* toString(const TPlaceFieldsRec& place);

// A whole place in Tokyo: 千代田区 at 139.7, 35.7, its area and amplification factor.
TPlaceFieldsRec ChiyodaPlace();
// A preset of an office in Osaka, named "会社".
TPlaceFieldsRec OsakaOfficePreset();

// One section of CurrentPlace.ini as the program writes it: the nine keys in their order.
QString PresetSection(int index, const TPlaceFieldsRec& place);
