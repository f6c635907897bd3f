#include "settings/TokyoDatum.h"

TLonLatRec ConvertToTokyoDatum(const TLonLatRec& Value)
{
    const long double lon = Value.Longitude;
    const long double lat = Value.Latitude;
    TLonLatRec result;
    // The sums in this order, in extended precision, give the client's own figures.
    using namespace TokyoDatum;
    result.Longitude = ((lat * lonFromLat + lon) + lon * lonFromLon) - lonOffset;
    result.Latitude = ((lat * latFromLat + lat) - lon * latFromLon) - latOffset;
    return result;
}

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
