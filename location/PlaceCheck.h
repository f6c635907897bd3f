#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class TAreaCode;
struct TPlaceRec;
struct TStaleDetailRec;
struct TPlacePoint;

// The points of the earth the J-SHIS mesh covers (and the client's service area lies in):
// 20..46 degrees north, 122..154 degrees east. A value that is not a number is outside.
bool IsInJShisBounds(long double latitude, long double longitude);

// Raises EPelmorError naming the field when a coordinate is not one of the earth: the longitude
// outside -180..180, the latitude outside -90..90. Such a place is never written.
void CheckCoordinateRange(long double longitude, long double latitude);

// What is odd about a place that can be written: one sentence for each check of the table that
// it fails (outside Japan, no area code or one the area table does not hold, an area name shown
// that is another code's, no amplification factor or one that is not a decimal number, details
// found for another point, a prefecture or municipality left empty so that the file keeps its
// old one). Empty when nothing is odd.
QStringList OddPlaceNotes(const TPlaceRec& place, const TAreaCode& areas);

// One sentence per point (or address searched without the map) that stale details were found
// for, naming the details and where they were found; an address is named beside the point shown;
// empty when there are none.
QString StaleDetailsNote(const QList<TStaleDetailRec>& stale, const std::optional<TPlacePoint>& shown);
