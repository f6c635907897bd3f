#pragma once

#include <QString>

// The folder Error.log and CurrentPlace.ini live in, without a trailing separator; recorded once
// when the form is created (see FilesFolderFor).
const QString& ExeDir();
void SetExeDir(const QString& folder);

// The folder of the running executable (QCoreApplication::applicationDirPath unless set). The
// program's files live there only when FilesFolderFor chose it; otherwise files an earlier run
// or the person who set the program up left there are found through it.
QString ProgramDir();
void SetProgramDir(const QString& folder);

// Where the program keeps its files: the executable's folder when a file can be made there (run
// from its build or an unpacked folder), else the user's data folder
// (QStandardPaths::AppDataLocation, made when missing). An installed program's folder (/usr/bin,
// Program Files) is not writable, and presets kept there would be lost; an installed program
// (its desktop entry in ../share/applications) uses the data folder even where it could write.
QString FilesFolderFor(const QString& exeFolder);

// Appends Context ":" Message as UTF-8 (no mark, no separator) to ExeDir/Error.log, creating it
// when missing. Never fails towards its caller.
void WriteErrorLog(const QString& context, const QString& message) noexcept;
