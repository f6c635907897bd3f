#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

// The two map pages the program can write: the online map service's (resource "html", needs the
// map service key) and the GSI page (resource "gsihtml": Leaflet on GSI tiles and GSI address
// services, no key). Both speak the same protocol with the host.
enum class TMapPageKind
{
    mpGoogle,
    mpGsi,
};

// Where the GSI page finds its services.
struct TMapServicesRec
{
    QString TileUrl;                          // standard tiles, with {z}, {x} and {y}
    QString SearchUrl;                        // address search; the percent-encoded address is appended
    QString ReverseUrl;                       // reverse geocoder; "?lat=..&lon=.." is appended
    std::chrono::milliseconds TimeOut{10000}; // how long the page waits for an address service's answer

    bool operator==(const TMapServicesRec&) const = default;
};

// GSI's own addresses.
TMapServicesRec DefaultMapServices();

// The page a build setting of PELMOR_MAP_PAGE chooses: "google", "gsi", or "auto" (google when
// key is not empty, else gsi). Raises EPelmorError for any other setting.
TMapPageKind ChooseMapPage(const QString& setting, const QString& key);

// The page the build chose (the build setting PELMOR_MAP_PAGE and the map service key).
TMapPageKind MapPageKind();

// The page the build chose, with GSI's own services, as the browser is given it (see
// MapPageText(kind, services)).
QString MapPageText();

// A point of the map, WGS84 decimal degrees.
struct TMapPlaceRec
{
    double Latitude = 0;
    double Longitude = 0;
};

// The page text with its start element (the script element with id "pelmor-start") set to
// place. Raises EPelmorError when the page has no such element.
QString InsertStartPlace(const QString& page, const TMapPlaceRec& place);

// The page text with places (a JSON array of {lat, lng, title}) handed to its start element as
// the client's current places, which the page draws once its map exists. Raises EPelmorError
// when the page has no start element.
QString InsertClientPlaces(const QString& page, const QString& placesJson);

// The page of that kind as the browser is given it: the resource decoded by its byte-order mark,
// its lines each ended by CR LF; the online map service's page with the map service key put into
// the script loader's address, the GSI page with the service addresses of services and the
// municipality names put into its settings element; and its content security policy with a
// fresh nonce (InsertPagePolicy), so each text the program writes has a nonce of its own.
// Raises EPelmorError when a resource is missing or broken.
QString MapPageText(TMapPageKind kind, const TMapServicesRec& services);
// The page of that kind with GSI's own services.
QString MapPageText(TMapPageKind kind);

// The content security policy of the page of that kind: script only from the page's own
// elements that carry nonce (and the host's calls), and from the map service's hosts; images and
// connections only from the map service's hosts (for the GSI page those of services); styles inline; nothing else: no
// frames but the map service's, no plug-ins, no forms, no base address.
QString MapPagePolicy(TMapPageKind kind, const QString& nonce, const TMapServicesRec& services);

// The page with policy in a meta element at the start of its head (before any script) and nonce
// on each of its script elements. Raises EPelmorError when the page has no head.
QString InsertPagePolicy(const QString& page, const QString& policy, const QString& nonce);

// True for the addresses of the map pages' own links (the map services' attribution and terms
// links): the only addresses that a click in the page may open in the system browser.
bool IsMapPageLink(const QUrl& url);

// The page text with key put into the "key" value of the map service's loader address
// (https://maps.googleapis.com/maps/api/js?...). The key is percent-encoded, so no key can
// break out of the address or the attribute. A page without that loader is returned unchanged.
QString InsertMapKey(const QString& page, const QString& key);

// The map service key this program was built with (a build setting; empty when none was given).
// Never written to a log.
QString MapServiceKey();

// All three services at base (scheme, host and port, e.g. a local server in a test) under the
// paths of GSI's services; an empty base gives GSI's own addresses.
TMapServicesRec MapServicesAt(const QUrl& base);

// The GSI page text with its settings element (the script element with id "pelmor-services")
// replaced by the service addresses and the municipality names of muniTable (the resource
// "muniname": lines "code,name", UTF-8). Raises EPelmorError when the page has no such element or
// a line of the table is not a 5-digit code and a name.
QString InsertMapServices(const QString& page, const TMapServicesRec& services, const QByteArray& muniTable);

// 128 random bits in hex digits, from the system's source: what the page cannot guess (a nonce of
// the written page, the channel's token).
QString NewNonce();
