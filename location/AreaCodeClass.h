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

// Prefecture, municipality, early-warning area name and area code of a Japanese address, from
// the two JMA tables carried in the executable ("AreaName", "AreaCode").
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
    // previous resolution and empties prefecture and municipality.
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
    void resolve(const QString& address);

    QList<TCityRec> CityList;
    QList<TAreaCodeRec> CodeList;
    QString FAreaName;
    QString FAreaCode;
    QString FPrefName;
    QString FCityName;
};
