/*
 * Gathers the form's settings in two steps: InFolder fills a record around one folder, and
 * OfProgram takes that record and corrects the executable's folder.
 */
#include "app/FormSettings.h"

#include "location/AmplificationQuery.h"
#include "settings/FilesFolder.h"

#include <QCoreApplication>
#include <QDir>

TFormSettings TFormSettings::OfProgram()
{
    const QString programFolder = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    TFormSettings settings = InFolder(FilesFolderFor(programFolder));
    settings.ProgramFolder = programFolder;
    return settings;
}

TFormSettings TFormSettings::InFolder(const QString& filesFolder)
{
    TFormSettings settings;
    settings.FilesFolder = QDir::toNativeSeparators(filesFolder);
    settings.ProgramFolder = settings.FilesFolder;
    settings.JShisApiBase = DefaultJShisApiBase();
    // Without the leading :: the name would find the int member, not the function.
    settings.JShisModelVersion = ::JShisModelVersion();
    settings.MapPage = MapPageKind();
    settings.MapServices = DefaultMapServices();
    return settings;
}
