#pragma once

#include <QString>

// The ground amplification factor (the text of the first jshis:ARV element of J-SHIS's mesh
// information) at a point, asked of the J-SHIS map API with one HTTP GET: a decimal number (the
// element's text without blanks around it). Empty when the point is outside 20..46 N,
// 122..154 E or the version is not 1 or 2 (no request, no message), when the answer holds no
// complete element, when the element holds anything but a decimal number, or when the request
// fails; the last two are shown to the user once with ShowMessage. Blocks the caller until the answer is in, keeping
// windows painted but taking no user input, with a busy cursor.
QString GetARV(int Version, float Latitude, float Longitude);

// Scheme and host the request goes to (the build setting JShisApiBase unless changed);
// returns the previous value.
QString SetJShisApiBase(const QString& base);

// How long the whole request may take before it is abandoned (15 seconds unless changed);
// returns the previous value.
int SetArvTimeOut(int milliseconds);

// The most body bytes an answer may have; a longer answer is a failure.
inline constexpr qint64 ArvBodyLimit = qint64(1024) * 1024;
