#pragma once

#include "common/CommonUnit.h"

#include <QDir>
#include <QString>
#include <QStringList>

#include <optional>

// Which Setting.xml of each edition the tool works on. On Linux the client runs under Wine, most
// often from a Wine manager, so its files may be in any of several prefixes: they are looked for
// with a cheap look (a fixed depth, one folder listing per level) into the places the platform
// names (common/Platform.h). $APPDATA, when set, is the one place looked in. The user may choose a
// file by hand; the choice is remembered in the program's own settings and wins over everything.

// What one look found.
struct TClientFileSearchRec
{
    QStringList ExpressFiles; // each file once, in the order looked in
    QStringList ProfessionalFiles;
    // The places looked in, as the user is told ("~" for the home folder, "*" for any subfolder).
    QStringList Looked;
    // What could not be looked into, each said in a sentence for the user.
    QStringList Problems;

    const QStringList& FilesOf(TAppType appType) const
    {
        return appType == apExpress ? ExpressFiles : ProfessionalFiles;
    }
};

// Looks for both editions' Setting.xml: only in $APPDATA when it is set, else in the places of
// ClientSearchPlaces(home). A folder that cannot be read, a link that leads nowhere (or in a
// circle) and a Setting.xml that is no file are passed over and named in Problems.
TClientFileSearchRec FindClientFiles(const QString& home = QDir::homePath());

// The files the user chose, kept in the program's settings file (ClientFilesIniName) in its data
// folder.
class TClientFileChoices
{
public:
    explicit TClientFileChoices(const QString& folder);

    std::optional<QString> Chosen(TAppType appType) const;
    // Raises EPelmorError, keeping nothing, when the settings file cannot be written.
    void Remember(TAppType appType, const QString& path);
    void Forget(TAppType appType);
    QString FilePath() const { return FFilePath; }

private:
    QString FFilePath;
};

inline constexpr const char* ClientFilesIniName = "Pelmor.ini";

enum class TClientFileState
{
    cfFound,    // one file: Path
    cfSeveral,  // more than one found and none chosen: Candidates; the user must choose
    cfNotFound, // none
};

struct TClientFileRec
{
    TAppType AppType = apExpress;
    TClientFileState State = TClientFileState::cfNotFound;
    QString Path;
    QStringList Candidates;
    // The path is the one the user chose.
    bool Chosen = false;
    // A file the user had chosen is no longer there: the choice was dropped.
    std::optional<QString> DroppedChoice;
};

// The edition's file: the one the user chose while it is there (a choice whose file is gone is
// forgotten and named in DroppedChoice), else the one the search found, else several to choose from
// or none.
TClientFileRec ResolveClientFile(TAppType appType, const TClientFileSearchRec& search, TClientFileChoices& choices);

// Raises EPelmorError, with what is wrong, when the file cannot be the edition's Setting.xml: not
// a file, cannot be read, or without the lon and lat elements the client keeps its place in.
void CheckClientFile(TAppType appType, const QString& path);

// The Setting.xml an edition keeps in a roaming folder.
QString ClientFileIn(const QString& roamingFolder, TAppType appType);
