#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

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

// A municipality written without its district, as people write towns and villages
// ("長野県軽井沢町"), and its full name ("長野県北佐久郡軽井沢町").
struct TMuniAliasRec
{
    QString Short;
    QString Full;
};

// Prefecture, municipality, early-warning area name and area code of a Japanese address, from
// the two JMA tables carried in the executable ("AreaName", "AreaCode"), and the municipality
// names ("MuniName") for towns and villages written without their district.
//
// An address gets an area only from a whole municipality: it must begin with a whole key of the
// table (the longest such key), or with a town or village written without its district, which
// stands for its full name. The prefecture-wide entry ("奈良県奈良県全域") answers for every
// address of its prefecture. ヶ and ケ (ヵ and カ) count as the same letter, as addresses spell
// them either way. Anything else, a prefecture alone among them, gets no area.
class TAreaCode
{
public:
    // Gives the bytes of a table by its resource name; raises EPelmorError when there is none.
    using TTableReader = std::function<QByteArray(const QString& name)>;

    // Loads both tables from the executable's resources. Reports no failure: a table that cannot
    // be loaded is written to the error log and the resolver works with what was loaded.
    TAreaCode();
    // The same with the tables read through readTable (a resolver over other tables, or with a
    // table missing).
    explicit TAreaCode(const TTableReader& readTable);
    ~TAreaCode();
    TAreaCode(const TAreaCode&) = delete;
    TAreaCode& operator=(const TAreaCode&) = delete;
    TAreaCode(TAreaCode&&) = delete;
    TAreaCode& operator=(TAreaCode&&) = delete;

    // Writing the address runs a resolution. A blank address keeps the area name and code of the
    // previous resolution and empties prefecture and municipality; an address without a whole
    // municipality empties all four.
    void setAddress(const QString& address);
    const QString& AreaName() const { return FAreaName; }
    const QString& AreaCode() const { return FAreaCode; }
    const QString& PrefName() const { return FPrefName; }
    const QString& CityName() const { return FCityName; }

    // The area name the area table gives the code (the last row of that code, as a resolution
    // takes it); no value when the code is in no row.
    std::optional<QString> AreaNameOfCode(const QString& code) const;

private:
    void loadTables(const TTableReader& readTable);
    void loadMuniAliases(const TTableReader& readTable);
    void resolve(const QString& address);
    // The entry whose key begins the (folded) address, the longest one; null when none does.
    const TCityRec* wholeKeyMatch(const QString& folded, qsizetype* length) const;

    QList<TCityRec> CityList;
    // The text an address must begin with to match each entry of CityList (folded): the key, or
    // the prefecture of the prefecture-wide entry.
    QList<QString> FMatchKeys;
    QList<TMuniAliasRec> MuniAliases;
    QList<TAreaCodeRec> CodeList;
    QString FAreaName;
    QString FAreaCode;
    QString FPrefName;
    QString FCityName;
};
