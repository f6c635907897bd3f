#pragma once

#include <QList>
#include <QString>

struct TCityRec
{
    QString City;
    QString Code;
};

struct TAreaCodeRec
{
    QString Name;
    QString Code;
};

// Prefecture, municipality, early-warning area name and area code of a Japanese address, from
// the two JMA tables carried in the executable ("AreaName", "AreaCode").
class TAreaCode
{
public:
    TAreaCode();
    ~TAreaCode();
    TAreaCode(const TAreaCode&) = delete;
    TAreaCode& operator=(const TAreaCode&) = delete;

    // Writing the address runs a resolution.
    void setAddress(const QString& address);
    const QString& AreaName() const { return FAreaName; }
    const QString& AreaCode() const { return FAreaCode; }
    const QString& PrefName() const { return FPrefName; }
    const QString& CityName() const { return FCityName; }

private:
    QList<TCityRec> CityList;
    QList<TAreaCodeRec> CodeList;
    QString FAreaName;
    QString FAreaCode;
    QString FPrefName;
    QString FCityName;
};
