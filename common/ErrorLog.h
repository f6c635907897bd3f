#pragma once

#include <QString>

// The folder Error.log and CurrentPlace.ini live in, without a trailing separator; recorded once
// when the form is created (see FilesFolderFor).
const QString& ExeDir();
void SetExeDir(const QString& folder);

// Where the program keeps its files: the executable's folder when a file can be made there (an
// unpacked folder), else the user's data folder (QStandardPaths::AppDataLocation, made when
// missing). An installed program's folder (/usr/bin, Program Files) is not writable, and presets
// kept there would be lost; an installed program (its desktop entry in ../share/applications)
// and a program run from its build folder (CMakeCache.txt beside it: a folder people delete) use
// the data folder even where they could write.
QString FilesFolderFor(const QString& exeFolder);

// Moves the file named fileName that a program run from its build folder kept there (before it
// kept its files in the data folder) into folder, once: when exeFolder is a build folder that
// holds the file and folder holds none. A file already in folder is kept, the build folder's left
// alone. False only when a move was due and failed (the file then stays where it was).
bool MoveFromBuildFolder(const QString& exeFolder, const QString& folder, const QString& fileName);

// Appends Context ":" Message as UTF-8 (no mark, no separator) to ExeDir/Error.log, creating it
// when missing. Never fails towards its caller.
void WriteErrorLog(const QString& context, const QString& message) noexcept;
