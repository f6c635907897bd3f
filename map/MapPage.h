#pragma once

#include <QString>

// The map page as the browser is given it: the resource "html" decoded by its byte-order mark,
// its lines each ended by CR LF, with the map service key put into the script loader's address.
// Raises EPelmorError when the resource is missing.
QString MapPageText();

// The page text with key put into the "key" value of the map service's loader address
// (https://maps.googleapis.com/maps/api/js?...). The key is percent-encoded, so no key can
// break out of the address or the attribute. A page without that loader is returned unchanged.
QString InsertMapKey(const QString& page, const QString& key);

// The map service key this program was built with (a build setting; empty when none was given).
// Never written to a log.
QString MapServiceKey();
