#pragma once

// The six constants of the published simplified linear formula between WGS84 (JGD2000) and the
// Tokyo datum, degrees:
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
