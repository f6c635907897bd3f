#pragma once

#include <QString>

// The folder Error.log is written to (the folder the program keeps its files in), without a
// trailing separator; recorded once when the form is created.
const QString& ExeDir();
void SetExeDir(const QString& folder);

// The most of a message one entry keeps (OutsideText: cut, its line breaks and other control
// characters written by their code), and the size past which the log starts anew.
constexpr qsizetype errorLogEntryLength = 2000;
constexpr qint64 errorLogMaxBytes = 1024 * 1024;

// Appends Context ":" Message as UTF-8 (no mark, no separator) to ExeDir/Error.log, creating it
// when missing. A link or anything but a regular file at that path is not written through. A log
// grown past errorLogMaxBytes becomes Error.log.1 (an older one goes) and a new log is begun.
// Never fails towards its caller.
void WriteErrorLog(const QString& context, const QString& message) noexcept;
