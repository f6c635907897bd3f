#pragma once

#include "map/MapPage.h"

#include <QString>

#include <chrono>

// What the form takes from outside itself, in one place: the running program takes it from its
// build and the folder it runs from; a test hands in its own folders and services.
struct TFormSettings
{
    // Where Error.log and CurrentPlace.ini live.
    QString FilesFolder;
    // The executable's folder: presets left there are copied to FilesFolder once.
    QString ProgramFolder;
    // Scheme, host and port of J-SHIS's map API, and the model "詳細取得" asks for.
    QString JShisApiBase;
    int JShisModelVersion = 0;
    // The map page the form writes, and where the GSI page finds its services.
    TMapPageKind MapPage = TMapPageKind::mpGsi;
    TMapServicesRec MapServices;
    // How long a search or "詳細取得" waits for the map (its start, its address report).
    std::chrono::milliseconds MapWait = std::chrono::seconds(10);

    // The running program's settings: the build's services; its files where FilesFolderFor puts
    // them for the executable's folder.
    static TFormSettings OfProgram();
    // The build's services, with the program's files in filesFolder (which also stands for the
    // executable's folder).
    static TFormSettings InFolder(const QString& filesFolder);
};
