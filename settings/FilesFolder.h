#pragma once

#include <QString>

// Where the program keeps its files: the executable's folder when a file can be made there (an
// unpacked folder), else the user's data folder (QStandardPaths::AppDataLocation, made when
// missing). An installed program's folder (/usr/bin, Program Files) is not writable, and presets
// kept there would be lost; an installed program (its desktop entry in ../share/applications)
// and a program run from its build folder (CMakeCache.txt beside it: a folder people delete) use
// the data folder even where they could write.
QString FilesFolderFor(const QString& exeFolder);
