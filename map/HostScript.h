#pragma once

#include <QString>

// The script put into the map page's window at document creation: it makes window.external a
// host object. Each read of window.external asks the host for a new host object (the page's
// GetExternal); each member access is sent to the host synchronously through window.prompt with
// a marked message, so an assignment returns only after the host has handled it. Host objects
// the script drops are given back to the host when the engine collects them.

// The mark that starts every message of the script to the host.
inline constexpr char16_t HostMessagePrefix[] = u"\u0001pelmor-host:";

// Longest message text the engine passes through prompt() whole; longer messages are sent in
// pieces.
inline constexpr int HostMessageLimit = 10240;

// The script's text. token: the browser's secret, which every message carries, so that only
// this script (and not another frame or a page that merely imitates the mark) reaches the host.
QString HostScriptSource(const QString& token);
