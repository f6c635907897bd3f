#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <string_view>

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

// A character of the municipality names and the forms people and older data write it in: the
// simpler forms of the common character sets, and their variants in everyday use.
struct TNameVariantRec
{
    char16_t Official;
    std::u16string_view Written;
};

// The reviewed variants, each for the names of the tables that hold the official character.
inline constexpr std::array<TNameVariantRec, 10> NameVariants = {{
    {u'竈', u"竃釜"}, // 宮城県塩竈市 (塩竃市, 塩釜市)
    {u'鰺', u"鯵"},   // 青森県西津軽郡鰺ヶ沢町
    {u'檜', u"桧"},   // 北海道檜山郡, 福島県檜枝岐村, 東京都檜原村
    {u'檮', u"梼"},   // 高知県高岡郡檮原町
    {u'舘', u"館"},   // 福島県相馬郡飯舘村
    {u'龍', u"竜"},   // 茨城県龍ケ崎市, 長野県天龍村, 鹿児島県龍郷町
    {u'條', u"条"},   // 長野県下條村, 大阪府四條畷市, 奈良県五條市
    {u'嶋', u"島"},   // 茨城県鹿嶋市
    {u'籠', u"篭"},   // 新潟県北蒲原郡聖籠町
    {u'淵', u"渕"},   // 北海道上川郡剣淵町
}};

// A text an address may begin with to lie in a municipality (folded), the entry of the
// municipality table that gives its area, and the municipality's written name.
struct TMatchFormRec
{
    QString Text;
    qsizetype Entry = -1;
    QString Municipality;
};

// Prefecture, municipality, early-warning area name and area code of a Japanese address, from
// the two JMA tables carried in the executable ("AreaName", "AreaCode"), and the municipality
// names ("MuniName") for towns and villages written without their district.
//
// An address gets an area only from a whole municipality: it must begin with a whole key of the
// table, or with a town or village written without its district, which stands for its full name,
// or with a town or village of Tokyo's islands after the name of its island, as their postal
// addresses are written ("東京都八丈島八丈町", "東京都三宅島三宅村": the island is the town's name
// with 島 for 町 or 村; Tokyo's towns and villages without a district are its islands). The
// prefecture-wide entry ("奈良県奈良県全域") answers for every address of its prefecture. ヶ and
// ケ (ヵ and カ) count as the same letter, as addresses spell them either way; a name written with
// the variants of NameVariants ("宮城県塩釜市") stands for the name, unless the same text is
// another municipality's own name (that one wins) or a variant of two municipalities' names (it
// names neither). The longest beginning wins; of equal ones a key first, then a name without its
// district. Anything else, a prefecture alone among them, gets no area.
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
    void loadMunicipalityForms(const TTableReader& readTable);
    void addVariantForms();
    void resolve(const QString& address);
    // The entry whose key begins the (folded) address, the longest one; -1 when none does.
    qsizetype wholeKeyMatch(const QString& folded) const;

    QList<TCityRec> CityList;
    // The text an address must begin with to match each entry of CityList (folded): the key, or
    // the prefecture of the prefecture-wide entry.
    QList<QString> FMatchKeys;
    // Every text that places an address in a municipality: the match keys first, in table order,
    // then the names without district, after an island, and the variants of all of them.
    QList<TMatchFormRec> FForms;
    QList<TAreaCodeRec> CodeList;
    QString FAreaName;
    QString FAreaCode;
    QString FPrefName;
    QString FCityName;
};
