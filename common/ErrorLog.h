#pragma once

#include <QString>

// The folder Error.log is written to (the folder the program keeps its files in), without a
// trailing separator; recorded once when the form is created.
const QString& ExeDir();
void SetExeDir(const QString& folder);

// Appends Context ":" Message as UTF-8 (no mark, no separator) to ExeDir/Error.log, creating it
// when missing. Never fails towards its caller.
void WriteErrorLog(const QString& context, const QString& message) noexcept;
