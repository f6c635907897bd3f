#pragma once

#include <QString>

// The folder of the running executable, without a trailing separator; recorded once when the
// form is created. Error.log and CurrentPlace.ini live there.
const QString& ExeDir();
void SetExeDir(const QString& folder);

// Appends Context ":" Message as UTF-8 (no mark, no separator) to ExeDir/Error.log, creating it
// when missing. Never fails towards its caller.
void WriteErrorLog(const QString& context, const QString& message) noexcept;
