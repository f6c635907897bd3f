#pragma once

#include <QString>
#include <QStringList>

class TAreaCode;

// A place as the form is about to write it into the client's settings: the coordinates parsed
// (WGS84 decimal degrees), the other details as the fields hold them.
struct TPlaceCheckRec
{
    long double Longitude = 0;
    long double Latitude = 0;
    QString AreaName;
    QString AreaCode;
    QString Amplification;
};

// The points of the earth the J-SHIS mesh covers (and the client's service area lies in):
// 20..46 degrees north, 122..154 degrees east. A value that is not a number is outside.
bool IsInJShisBounds(long double latitude, long double longitude);

// Raises EPelmorError naming the field when a coordinate is not one of the earth: the longitude
// outside -180..180, the latitude outside -90..90. Such a place is never written.
void CheckCoordinateRange(long double longitude, long double latitude);

// What is odd about a place that can be written: one sentence for each check of the table that
// it fails (outside Japan, no area code or one the area table does not hold, an area name shown
// that is another code's, no amplification factor). Empty when nothing is odd.
QStringList OddPlaceNotes(const TPlaceCheckRec& place, const TAreaCode& areas);
