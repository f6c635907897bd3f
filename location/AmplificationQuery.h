#pragma once

#include <QString>

#include <chrono>
#include <optional>

// The versions of J-SHIS's shallow-structure model (/map/api/sstrct/V<n>/meshinfo.gml), all
// asked and answered alike: 1 the ground of the 2005-2008 maps, 2 the 250 m mesh of the 2009
// National Seismic Hazard Maps, 3 the 2014 model, 4 the 2020 model.
inline constexpr int FirstJShisModelVersion = 1;
inline constexpr int LastJShisModelVersion = 4;

// The model "詳細取得" asks for: the build setting JShisModelVersion (4, the current model,
// unless the build chose an earlier one).
int JShisModelVersion();

// The ground amplification factor (the text of the first jshis:ARV element of J-SHIS's mesh
// information) at a point, asked of the J-SHIS map API with one HTTP GET: a decimal number (the
// element's text without blanks around it). Empty when the point is outside 20..46 N,
// 122..154 E or the version is not one of the model's (1 to 4) (no request, no message), when
// the answer holds no complete element, when the element holds anything but a decimal number,
// or when the request fails, the transfer included (an answer cut off after its status is a
// failure too); the last two are shown to the user once with ShowMessage. The request is sent
// once: a server that closes without answering is not asked again. Blocks the caller until the
// answer is in, keeping windows painted but taking no user input, with a busy cursor.
QString GetARV(int Version, float Latitude, float Longitude);

// Scheme and host of J-SHIS's map API: the build setting JShisApiBase.
QString DefaultJShisApiBase();

// Where GetARV's request goes and how long it may take.
struct TJShisQueryRec
{
    QString ApiBase = DefaultJShisApiBase();  // scheme, host and port
    std::chrono::milliseconds TimeOut{15000}; // the whole request, before it is abandoned
};

// GetARV asking as the query says.
QString GetARV(const TJShisQueryRec& query, int Version, float Latitude, float Longitude);

// GetARV asking the J-SHIS map API at apiBase (scheme, host and port).
QString GetARVAt(const QString& apiBase, int Version, float Latitude, float Longitude);

// Why the factor did not come.
enum class TArvFailureKind
{
    afNone,
    afUnreachable, // no answer: no network, the server not found, refused or silent
    afServer,      // the server answered with an error or a redirect
    afAnswer,      // an answer that holds no factor: unreadable, too large, not a number
};

struct TArvAnswerRec
{
    QString Value;
    // The failure in the user's words, when the request failed or the answer was no number.
    std::optional<QString> Failure;
    TArvFailureKind Kind = TArvFailureKind::afNone;
    // False when the point or the version was refused and nothing was asked.
    bool Asked = false;
};

// GetARV, with its failure handed back instead of shown.
TArvAnswerRec AskARV(const TJShisQueryRec& query, int Version, float Latitude, float Longitude);
// AskARV asking the J-SHIS map API at apiBase (scheme, host and port).
TArvAnswerRec AskARVAt(const QString& apiBase, int Version, float Latitude, float Longitude);

// The most body bytes an answer may have; a longer answer is a failure.
inline constexpr qint64 ArvBodyLimit = qint64(1024) * 1024;
