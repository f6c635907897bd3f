/*
 * Locates the Setting.xml of each of the two editions on disk and settles which one to use.
 * FindClientFiles fills one search record through a TClientFileScan, which also gathers the places
 * looked at and the problems met on the way. ResolveClientFile then weighs that record against the
 * path saved in an INI file by TClientFileChoices, and a saved path that is still a file wins over
 * the search. The search goes by path alone, while CheckClientFile opens a file and throws when it
 * lacks the position elements.
 */
#include "settings/ClientFiles.h"

#include "common/PelmorError.h"
#include "common/Platform.h"
#include "settings/SettingXml.h"
#include "settings/SignalNowSetting.h"

#include <QFileInfo>
#include <QSet>
#include <QSettings>

namespace {
// Both pieces begin with a slash because they are appended to paths that come without a trailing
// one: "/home/ann/.wine" becomes "/home/ann/.wine/drive_c/users".
const QString usersFolder = QStringLiteral("/drive_c/users");
const QString roamingBelowUser = QStringLiteral("/AppData/Roaming");

// The slash makes SettingFile a group of the INI file, with one key in it per edition.
QString settingsKey(TAppType appType)
{
    return QStringLiteral("SettingFile/") + EditionName(appType);
}

// The look goes down a fixed number of levels, one folder listing each: a Wine manager's folder,
// its prefixes, their Windows users. Nothing deeper is walked, so a link that leads back up
// cannot make it go round.
class TClientFileScan
{
public:
    // The result is held by reference and must outlive the scan. Cleaning home drops a trailing
    // slash, which the comparison in Shown relies on.
    TClientFileScan(const QString& home, TClientFileSearchRec& result)
        : FHome(QDir::cleanPath(home))
        , FResult(result)
    {
    }

    void RoamingFolder(const QString& folder)
    {
        for (const TAppType appType : {apExpress, apProfessional}) {
            File(ClientFileIn(folder, appType), appType);
        }
    }

    // A prefix without a users folder adds nothing, and users without a roaming folder are passed
    // over silently.
    void Prefix(const QString& prefix)
    {
        for (const QString& user : Subfolders(prefix + usersFolder)) {
            const QString roaming = user + roamingBelowUser;
            if (QFileInfo(roaming).isDir()) {
                RoamingFolder(roaming);
            }
        }
    }

    void PrefixParent(const QString& parent)
    {
        for (const QString& folder : Subfolders(parent)) {
            // Not every folder there is a prefix (Lutris keeps native games under ~/Games too).
            if (QFileInfo(folder + usersFolder).isDir()) {
                Prefix(folder);
            }
        }
    }

    // The path as the user is told it: the home folder as "~".
    QString Shown(const QString& path) const
    {
        const QString clean = QDir::cleanPath(path);
        // The slash after the home folder keeps a neighbour out: with home "/home/ann",
        // "/home/ann/Games" is shown as "~/Games", but "/home/anna/Games" stays whole. An empty
        // home or "/" would make no useful prefix, so such paths are never shortened.
        if (!FHome.isEmpty() && FHome != QStringLiteral("/") && clean.startsWith(FHome + u'/')) {
            return QStringLiteral("~") + clean.mid(FHome.size());
        }
        return QDir::toNativeSeparators(clean);
    }

private:
    // A link whose target cannot be reached: one that points at itself, goes round with others,
    // or leads nowhere.
    void BrokenLink(const QString& path)
    {
        FResult.Problems.append(
            QStringLiteral("リンク \"%1\" "
                           "の先をたどれないため（リンクが輪になっているか、先がありません）、その先は探していません。")
                .arg(Shown(path)));
    }

    // The subfolders of a folder; none when it does not exist. One that cannot be read is a problem.
    QStringList Subfolders(const QString& folder)
    {
        const QFileInfo info(folder);
        // exists() follows links, so a dangling link counts as missing here; only isSymLink()
        // tells it from a folder that simply is not there, which is no problem to report.
        if (!info.exists()) {
            if (info.isSymLink()) {
                BrokenLink(folder);
            }
            return {};
        }
        if (!info.isDir()) {
            return {};
        }
        // Listing a folder takes the read right, and reaching what lies in it takes the execute
        // right, so both are needed.
        if (!info.isReadable() || !info.isExecutable()) {
            FResult.Problems.append(
                QStringLiteral("フォルダー \"%1\" を読めないため、その中は探していません。").arg(Shown(folder)));
            return {};
        }
        QStringList folders;
        // System: a link that leads nowhere is listed too, so that it can be named.
        const QFileInfoList entries =
            QDir(folder).entryInfoList(QDir::Dirs | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& entry : entries) {
            if (entry.isSymLink() && !entry.exists()) {
                BrokenLink(entry.filePath());
            } else if (entry.isDir()) {
                // Checked here as well as on entry, because callers go on with a path further down
                // (folder + usersFolder). Without the right to enter, that path would just look
                // absent and the user would never hear why.
                if (!entry.isReadable() || !entry.isExecutable()) {
                    FResult.Problems.append(QStringLiteral("フォルダー \"%1\" を読めないため、その中は探していません。")
                                                .arg(Shown(entry.filePath())));
                    continue;
                }
                folders.append(entry.filePath());
            }
        }
        return folders;
    }

    // Adds path to the edition's list if it is a file or a link to one. A missing file is the
    // normal case and passes without a word.
    void File(const QString& path, TAppType appType)
    {
        const QFileInfo info(path);
        if (!info.exists()) {
            if (info.isSymLink()) {
                BrokenLink(path);
            }
            return;
        }
        if (!info.isFile()) {
            FResult.Problems.append(
                QStringLiteral("\"%1\" はファイルではない（フォルダーなど）ため、使えません。").arg(Shown(path)));
            return;
        }
        // Reached twice (a prefix linked into two managers' folders): one file.
        const QString canonical = info.canonicalFilePath();
        // The canonical path serves only for the comparison; the list keeps the path by which the
        // file was first reached.
        if (FSeen.contains(canonical)) {
            return;
        }
        FSeen.insert(canonical);
        (appType == apExpress ? FResult.ExpressFiles : FResult.ProfessionalFiles).append(QDir::cleanPath(path));
    }

    QString FHome;
    TClientFileSearchRec& FResult;
    QSet<QString> FSeen;
};
} // namespace

QString ClientFileIn(const QString& roamingFolder, TAppType appType)
{
    return roamingFolder + u'/' + EditionName(appType) + QStringLiteral("/Setting.xml");
}

TClientFileSearchRec FindClientFiles(const QString& home)
{
    TClientFileSearchRec result;
    TClientFileScan scan(home, result);
    // The user's own APPDATA is where the client is: nothing else is looked into.
    QString appData = qEnvironmentVariable("APPDATA");
    // ClientFileIn adds its own slash, so trailing separators go first. At least one character is
    // kept, so "/" stays the root instead of turning into an empty value, which would start the
    // wider search.
    while (appData.size() > 1 && (appData.endsWith(u'/') || appData.endsWith(u'\\'))) {
        appData.chop(1);
    }
    if (!appData.isEmpty()) {
        result.Looked.append(QStringLiteral("$APPDATA (%1)").arg(scan.Shown(appData)));
        scan.RoamingFolder(appData);
        return result;
    }
    const QString anyUser = usersFolder + QStringLiteral("/*") + roamingBelowUser;
    for (const TClientSearchPlaceRec& place : ClientSearchPlaces(home)) {
        switch (place.Kind) {
        case TClientSearchPlaceRec::skRoamingFolder:
            result.Looked.append(scan.Shown(place.Path));
            scan.RoamingFolder(place.Path);
            break;
        case TClientSearchPlaceRec::skPrefix:
            result.Looked.append(scan.Shown(place.Path + anyUser));
            scan.Prefix(place.Path);
            break;
        case TClientSearchPlaceRec::skPrefixParent:
            result.Looked.append(scan.Shown(place.Path + QStringLiteral("/*") + anyUser));
            scan.PrefixParent(place.Path);
            break;
        }
    }
    return result;
}

TClientFileChoices::TClientFileChoices(const QString& folder)
    : FFilePath(QDir(folder).filePath(QString::fromLatin1(ClientFilesIniName)))
{
}

// A missing key reads as an empty string, so both mean that nothing was chosen. Whether the file
// still exists is left to ResolveClientFile.
std::optional<QString> TClientFileChoices::Chosen(TAppType appType) const
{
    const QSettings settings(FFilePath, QSettings::IniFormat);
    const QString path = settings.value(settingsKey(appType)).toString();
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

void TClientFileChoices::Remember(TAppType appType, const QString& path)
{
    QSettings settings(FFilePath, QSettings::IniFormat);
    settings.setValue(settingsKey(appType), path);
    // setValue only changes the settings in memory. Writing them now lets status() show a failure
    // while it can still be thrown; the destructor's own write would come too late for that.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        throw EPelmorError(
            QStringLiteral("選んだファイルを覚えておけませんでした。設定ファイル \"%1\" に書き込めません。")
                .arg(QDir::toNativeSeparators(FFilePath)));
    }
}

void TClientFileChoices::Forget(TAppType appType)
{
    QSettings settings(FFilePath, QSettings::IniFormat);
    // With no choice saved, the INI file is left untouched.
    if (settings.contains(settingsKey(appType))) {
        settings.remove(settingsKey(appType));
        settings.sync();
    }
}

// The edition is first normalised by EditionOf, and every later lookup uses that value. With no
// valid choice, one file found is taken as it is, two or more become candidates with Path left
// unset, and none leaves State at its initial value.
TClientFileRec ResolveClientFile(TAppType appType, const TClientFileSearchRec& search, TClientFileChoices& choices)
{
    TClientFileRec file;
    file.AppType = EditionOf(appType);
    if (const std::optional<QString> chosen = choices.Chosen(file.AppType)) {
        if (QFileInfo(*chosen).isFile()) {
            file.State = TClientFileState::cfFound;
            file.Path = *chosen;
            file.Chosen = true;
            return file;
        }
        // The stale choice is deleted so that it is not tried again, and its path goes into
        // DroppedChoice for the caller. The search result below may still supply a file.
        choices.Forget(file.AppType);
        file.DroppedChoice = *chosen;
    }
    const QStringList& found = search.FilesOf(file.AppType);
    if (found.size() == 1) {
        file.State = TClientFileState::cfFound;
        file.Path = found.first();
    } else if (found.size() > 1) {
        file.State = TClientFileState::cfSeveral;
        file.Candidates = found;
    }
    return file;
}

void CheckClientFile(TAppType appType, const QString& path)
{
    const QFileInfo info(path);
    const QString shown = QDir::toNativeSeparators(path);
    if (!info.isFile()) {
        throw EPelmorError(QStringLiteral("\"%1\" はファイルではないため、%2 の設定ファイルとして使えません。")
                               .arg(shown, EditionName(appType)));
    }
    const TSettingTextRec text = ReadSettingText(path);
    // Both elements must be present; one alone is not enough. Their values are not checked for
    // range here.
    if (!ElementValue(text.Body.Text, QStringLiteral("lon")) || !ElementValue(text.Body.Text, QStringLiteral("lat"))) {
        throw EPelmorError(QStringLiteral("ファイル \"%1\" には経度と緯度（lon と lat の要素）がありません。"
                                          "%2 の設定ファイル（Setting.xml）ではないため、使いません。")
                               .arg(shown, EditionName(appType)));
    }
}
