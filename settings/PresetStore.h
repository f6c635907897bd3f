#pragma once

#include <QString>

// The in-memory INI store of CurrentPlace.ini.
class TPlaceIni
{
public:
    explicit TPlaceIni(const QString& path);
    ~TPlaceIni();

private:
    QString FPath;
};
