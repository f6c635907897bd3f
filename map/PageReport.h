#pragma once

#include <QString>

// The map page's reports to the host, each a text assigned to external.Caption that begins with
// a two-character tag:
//   "p:<longitude>,<latitude>"            where the marker stands now;
//   "a:<longitude>,<latitude> <address>"  the address of the point named, in answer to codeLatLng().
// The numbers are the page script's own (shortest round-trip text, longitude first). The address
// report names its point because answers come back late and in any order: the host takes an
// address only for the point its fields hold.
enum class TPageReportKind
{
    rkNone,     // no report the host knows
    rkPosition, // "p:"
    rkAddress,  // "a:"
};

struct TPageReportRec
{
    TPageReportKind Kind = TPageReportKind::rkNone;
    // The point reported (rkPosition) or answered (rkAddress), as the page wrote it. A position
    // report without a comma gives its whole text as the latitude; an address report that names
    // no point gives both empty.
    QString Longitude;
    QString Latitude;
    QString Address; // rkAddress: the address as the service wrote it
};

TPageReportRec ParsePageReport(const QString& caption);

// The address report the page sends for an address of that point (what ParsePageReport reads).
QString AddressReport(const QString& longitude, const QString& latitude, const QString& address);
