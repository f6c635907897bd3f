#pragma once

#include <QString>
#include <QTemporaryDir>

// A fresh application-data folder: a temporary folder that APPDATA names while this lives, so that
// the clients' settings and CurrentPlace.ini are looked for there. APPDATA is unset again when it
// goes, unless a newer folder has taken its place meanwhile.
class TTestAppData
{
public:
    TTestAppData();
    ~TTestAppData();
    TTestAppData(const TTestAppData&) = delete;
    TTestAppData& operator=(const TTestAppData&) = delete;

    QString Path() const { return FFolder.path(); }
    QString FilePath(const QString& name) const { return FFolder.filePath(name); }

private:
    QTemporaryDir FFolder;
};
