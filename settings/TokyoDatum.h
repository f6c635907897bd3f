#pragma once

// The Professional edition's file holds its place in the Tokyo datum, the Express edition's in
// WGS84 (JGD2000): both ways of the published simplified linear formula between them.

// A point in decimal degrees, longitude first.
struct TLonLatRec
{
    long double Longitude = 0;
    long double Latitude = 0;
};

// WGS84 (JGD2000) to the Tokyo datum by the published simplified linear formula.
TLonLatRec ConvertToTokyoDatum(const TLonLatRec& Value);

// The Tokyo datum back to WGS84: the exact inverse of ConvertToTokyoDatum, the two linear
// equations solved in extended precision.
TLonLatRec ConvertFromTokyoDatum(const TLonLatRec& Value);

// The six constants of the formula, degrees:
//   Tokyo longitude = lon + lonFromLon * lon + lonFromLat * lat - lonOffset
//   Tokyo latitude  = lat + latFromLat * lat - latFromLon * lon - latOffset
namespace TokyoDatum {
inline constexpr long double lonFromLon = 0.000083049L;
inline constexpr long double lonFromLat = 0.000046047L;
inline constexpr long double lonOffset = 0.010041L;
inline constexpr long double latFromLat = 0.00010696L;
inline constexpr long double latFromLon = 0.000017467L;
inline constexpr long double latOffset = 0.004602L;
} // namespace TokyoDatum
