#pragma once

#include <QList>
#include <QString>

#include <optional>

// What the host and the map page say to each other. The host calls the page's functions:
//   gotoHere(<lat>,<lng>)        puts the marker on a point (latitude first) and reports it;
//   codeAddress("<address>")     searches an address and puts the marker where it was found;
//   codeLatLng()                 asks for the address of the marker's point;
//   showClientPlaces(<markers>)  shows where the client is set now.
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

// The page's alert when it could not look the marker's address up: "住所取得の失敗  理由: <status>",
// and on the next line what it means.
bool IsAddressFailureAlert(const QString& alert);
// An address failure whose status is "ERROR": the map service could not be reached.
bool IsUnreachableAddressAlert(const QString& alert);

// The address of an address report, cleaned: the country name, blanks and the postal code in
// front of it dropped.
QString CleanMapAddress(const QString& address);

// The script that moves the map to a point, "gotoHere(<lat>,<lng>)" (latitude first), when both
// texts are decimal numbers as the page's position report writes them (an optional minus sign,
// digits, an optional fraction, an optional exponent); nothing otherwise.
std::optional<QString> GotoHereScript(const QString& longitude, const QString& latitude);

// The script that searches the address as typed (any text: it goes in as a string literal).
QString CodeAddressScript(const QString& address);

// The script that asks for the address of the marker's point; after moveFirst (a gotoHere
// script) when one is given, so that both are asked of one point.
QString CodeLatLngScript(const std::optional<QString>& moveFirst);

// A marker of where the client is set: its point and the text shown for it.
struct TMapMarkerRec
{
    double Latitude = 0;
    double Longitude = 0;
    QString Title;
};

// The markers as the page's showClientPlaces takes them (a JSON array), also written into the
// page's text when it is written again.
QString MarkersJson(const QList<TMapMarkerRec>& markers);
QString ShowClientPlacesScript(const QList<TMapMarkerRec>& markers);
