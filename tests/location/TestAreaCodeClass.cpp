/*
 * Checks how TAreaCode turns a Japanese postal address into an area code, an area name, a
 * prefecture and a municipality. Some tests run against the tables shipped as resources; others
 * pass the constructor a reader over small in-memory tables, which isolates one line, field or
 * matching rule at a time. Before each test function and each data row, init() points the
 * program's folder at a fresh temporary directory, so the error log read back through readLog()
 * holds what that run wrote. Data functions declare the input columns first and the four result
 * columns last, and the shared compare helpers fetch those by name. The tests over the whole
 * shipped tables also pin row counts, so a change to the tables or to the variant list has to be
 * matched here.
 */
#include "common/ErrorLog.h"
#include "common/PelmorError.h"
#include "common/Resources.h"
#include "common/TextFile.h"
#include "location/AreaCodeClass.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "tests/support/Cp932.h"

namespace {
// A reader over tables given in the test; a table that is not given is missing, but for the
// municipality names, which are empty unless given.
TAreaCode::TTableReader fixtureTables(const QHash<QString, QByteArray>& tables)
{
    // The tables are captured by value, so the returned reader stays usable after the caller's
    // temporary hash is gone.
    return [tables](const QString& name) {
        // Without this exception, a test that gives only the two main tables would get a
        // missing-table error in the log and fail its check for an empty log.
        if (name == u"MuniName"_qs && !tables.contains(name)) {
            return QByteArray();
        }
        const auto it = tables.constFind(name);
        if (it == tables.constEnd()) {
            // missingTable_logsAndLoadsWhatItCan() compares the log with this text character for
            // character, so both must change together.
            throw EPelmorError(QStringLiteral("リソース %1 が見つかりません。").arg(name));
        }
        return *it;
    };
}

QString readLog(const QTemporaryDir& dir)
{
    QFile log(dir.filePath(QStringLiteral("Error.log")));
    if (!log.open(QIODevice::ReadOnly)) {
        // A log that was never created reads as an empty string, which is how the tests recognise
        // that nothing was logged.
        return {};
    }
    return QString::fromUtf8(log.readAll());
}

// The columns of a row that name what an address resolves to.
void addResultColumns()
{
    // Call this after the input columns are added: rows are streamed in column order, and these
    // four come last.
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pref");
    QTest::addColumn<QString>("city");
}

// A row of an address that resolves to nothing: all four results empty.
void addUnresolvedRow(const char* name, const QString& address)
{
    // Fits only data functions whose sole input column is the address, because the five values
    // fill the columns from the first one on.
    QTest::newRow(name) << address << QString() << QString() << QString() << QString();
}

// Compares the resolver's four results with the row's result columns.
void compareWithRow(const TAreaCode& resolver)
{
    // A failing QCOMPARE returns from this helper only, not from the test that called it, so a
    // caller with more to check has to ask QTest::currentTestFailed().
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QString, pref);
    QFETCH(QString, city);
    QCOMPARE(resolver.AreaCode(), code);
    QCOMPARE(resolver.AreaName(), name);
    QCOMPARE(resolver.PrefName(), pref);
    QCOMPARE(resolver.CityName(), city);
}
} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name without that ending. init() is the exception: it runs before each test
// function and again before each row.
class TestAreaCodeClass : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void shippedTables_resolve_data();
    void shippedTables_resolve();
    void shippedTables_everyKeyResolvesToItself();
    void blankAddress_keepsAreaNameAndCode_data();
    void blankAddress_keepsAreaNameAndCode();
    void missingTable_logsAndLoadsWhatItCan_data();
    void missingTable_logsAndLoadsWhatItCan();
    void fixtureTables_followTheLineAndFieldRules_data();
    void fixtureTables_followTheLineAndFieldRules();
    void unorderedTable_longestWholeKeyWins();
    void shippedTables_everyMunicipality();
    void shippedTables_everyVariantOfEveryName();
    void fixtureTables_variantOfTwoMunicipalitiesNamesNone_data();
    void fixtureTables_variantOfTwoMunicipalitiesNamesNone();

private:
    // The resolver's four results are the row's, and nothing was logged on the way.
    void compareWithRowNothingLogged(const TAreaCode& resolver) const;

    // Owns the current log folder. Replacing it in init() deletes the previous folder with its
    // log, so one row's messages cannot reach the next.
    std::unique_ptr<QTemporaryDir> FLogDir;
};

void TestAreaCodeClass::init()
{
    // Each test logs into a folder of its own.
    FLogDir = std::make_unique<QTemporaryDir>();
    // A failure here makes Qt Test skip the test function, so no test runs with a log folder that
    // could not be created.
    QVERIFY(FLogDir->isValid());
    SetExeDir(FLogDir->path());
}

void TestAreaCodeClass::compareWithRowNothingLogged(const TAreaCode& resolver) const
{
    compareWithRow(resolver);
    // Stops after a mismatch, so that one fault is not reported a second time through the log
    // comparison.
    if (QTest::currentTestFailed()) {
        return;
    }
    QCOMPARE(readLog(*FLogDir), QString());
}

// Each row gives an address and the four results expected from the shipped tables. The prefecture
// and municipality come back as the table spells them, and joined they form the matched key: 東京都 +
// 千代田区 is the key 東京都千代田区.
void TestAreaCodeClass::shippedTables_resolve_data()
{
    QTest::addColumn<QString>("address");
    addResultColumns();

    QTest::newRow("Tokyo ward") << u"東京都千代田区千代田1-1"_qs << u"350"_qs << u"東京都２３区"_qs << u"東京都"_qs
                                << u"千代田区"_qs;
    QTest::newRow("designated city without its ward")
        << u"神奈川県横浜市中区山下町1"_qs << u"360"_qs << u"神奈川県東部"_qs << u"神奈川県"_qs << u"横浜市"_qs;
    // 大阪府大阪市 and 大阪府大阪狭山市 agree in their first five characters and part at the sixth, 市 against 狭.
    // This row and the next take one address down each branch.
    QTest::newRow("passes a shorter neighbour to the longer match")
        << u"大阪府大阪市北区梅田1"_qs << u"520"_qs << u"大阪府北部"_qs << u"大阪府"_qs << u"大阪市"_qs;
    QTest::newRow("stops at the neighbour that shares less")
        << u"大阪府大阪狭山市狭山1"_qs << u"521"_qs << u"大阪府南部"_qs << u"大阪府"_qs << u"大阪狭山市"_qs;
    // These prefectures have no 県 to cut after. Cutting 京都府 at its first 都 would leave 京都, so the
    // prefix has to be recognised as a whole.
    QTest::newRow("京都府 is one of the four special prefixes")
        << u"京都府京都市中京区"_qs << u"511"_qs << u"京都府南部"_qs << u"京都府"_qs << u"京都市"_qs;
    QTest::newRow("district split by town")
        << u"北海道虻田郡京極町字京極"_qs << u"116"_qs << u"後志地方東部"_qs << u"北海道"_qs << u"虻田郡京極町"_qs;
    QTest::newRow("other town of the split district")
        << u"北海道虻田郡洞爺湖町"_qs << u"145"_qs << u"胆振地方西部"_qs << u"北海道"_qs << u"虻田郡洞爺湖町"_qs;
    QTest::newRow("district as a whole") << u"愛知県知多郡東浦町緒川"_qs << u"451"_qs << u"愛知県西部"_qs
                                         << u"愛知県"_qs << u"知多郡"_qs;
    // Two keys begin this address, 薩摩川内市 (770) and 薩摩川内市下甑町 (775), and the longer one decides. In
    // the next row 神田町 has no key of its own, so the city's key answers.
    QTest::newRow("split city: the split-off town") << u"鹿児島県薩摩川内市下甑町長浜"_qs << u"775"_qs
                                                    << u"鹿児島県甑島"_qs << u"鹿児島県"_qs << u"薩摩川内市下甑町"_qs;
    QTest::newRow("split city: the main part")
        << u"鹿児島県薩摩川内市神田町1"_qs << u"770"_qs << u"鹿児島県薩摩"_qs << u"鹿児島県"_qs << u"薩摩川内市"_qs;
    // The key is 奈良県奈良県全域, yet it matches on 奈良県 alone; 奈良県全域 therefore comes back as the
    // municipality although no address contains it.
    QTest::newRow("whole prefecture in one entry")
        << u"奈良県奈良市登大路町30"_qs << u"540"_qs << u"奈良県"_qs << u"奈良県"_qs << u"奈良県全域"_qs;
    QTest::newRow("the prefecture-wide entry answers for the prefecture alone")
        << u"奈良県"_qs << u"540"_qs << u"奈良県"_qs << u"奈良県"_qs << u"奈良県全域"_qs;
    QTest::newRow("ヶ and ケ are one letter")
        << u"茨城県龍ヶ崎市3710"_qs << u"301"_qs << u"茨城県南部"_qs << u"茨城県"_qs << u"龍ケ崎市"_qs;
    // The names table supplies the missing district 北佐久郡, and the result is that district because
    // the area key ends there, not at the town.
    QTest::newRow("town without its district: through the municipality names")
        << u"長野県軽井沢町長倉"_qs << u"421"_qs << u"長野県中部"_qs << u"長野県"_qs << u"北佐久郡"_qs;
    // Taking everything up to 郡 as a district would split this town into 上郡 and 町.
    QTest::newRow("town whose name holds 郡, without its district")
        << u"兵庫県上郡町大持"_qs << u"532"_qs << u"兵庫県南西部"_qs << u"兵庫県"_qs << u"赤穂郡"_qs;
    QTest::newRow("split district's town without its district")
        << u"北海道京極町字京極"_qs << u"116"_qs << u"後志地方東部"_qs << u"北海道"_qs << u"虻田郡京極町"_qs;
    addUnresolvedRow("prefecture alone: no area", u"東京都"_qs);
    addUnresolvedRow("Hokkaido alone: no area", u"北海道"_qs);
    addUnresolvedRow("a key's beginning is not a whole municipality", u"東京都千代田"_qs);
    addUnresolvedRow("a municipality the tables do not hold", u"東京都架空市1-1"_qs);
    // The keys here run on to the town, as in 虻田郡京極町, so the district by itself completes none of
    // them.
    addUnresolvedRow("district alone where the district is split by town", u"北海道虻田郡"_qs);
    addUnresolvedRow("no prefecture: no area", u"千代田区千代田1-1"_qs);
    QTest::newRow("shares its first character with 大阪府 but stays in 大分県")
        << u"大分県大分市"_qs << u"751"_qs << u"大分県中部"_qs << u"大分県"_qs << u"大分市"_qs;
    addUnresolvedRow("no entry shares the first character", u"横浜市中区"_qs);
    addUnresolvedRow("leading blank: the address is compared untrimmed", u" 東京都千代田区"_qs);
    // The test first resolves 札幌市, and a blank address would keep that code and area name. Empty
    // results therefore show that U+3000 was handled as an ordinary address that matches nothing.
    addUnresolvedRow("ideographic space is not a blank", u"\u3000"_qs);

    // Tokyo's islands, as their postal addresses are written.
    QTest::newRow("island before its town")
        << u"東京都八丈島八丈町三根"_qs << u"358"_qs << u"八丈島"_qs << u"東京都"_qs << u"八丈町"_qs;
    QTest::newRow("island before its village")
        << u"東京都三宅島三宅村阿古"_qs << u"357"_qs << u"三宅島"_qs << u"東京都"_qs << u"三宅村"_qs;
    QTest::newRow("island town written without its island")
        << u"東京都八丈町三根"_qs << u"358"_qs << u"八丈島"_qs << u"東京都"_qs << u"八丈町"_qs;
    addUnresolvedRow("island alone, without its town", u"東京都八丈島三根"_qs);
    addUnresolvedRow("island before a town of another prefecture", u"北海道八丈島八丈町"_qs);
    // The island name may be passed over only in front of its own town: 三宅村 belongs to 三宅島, not to
    // 八丈島.
    addUnresolvedRow("island before a town of another island", u"東京都八丈島三宅村"_qs);

    // Kanji variants of municipality names.
    QTest::newRow("塩竃 for 塩竈") << u"宮城県塩竃市旭町1"_qs << u"222"_qs << u"宮城県中部"_qs << u"宮城県"_qs
                                   << u"塩竈市"_qs;
    QTest::newRow("塩釜 for 塩竈") << u"宮城県塩釜市旭町1"_qs << u"222"_qs << u"宮城県中部"_qs << u"宮城県"_qs
                                   << u"塩竈市"_qs;
    // Three rules have to work together here: 鯵 stands for 鰺, ヶ equals ケ, and the missing district
    // 西津軽郡 is filled in.
    QTest::newRow("鯵 for 鰺, without the district")
        << u"青森県鯵ヶ沢町本町"_qs << u"201"_qs << u"青森県津軽南部"_qs << u"青森県"_qs << u"西津軽郡"_qs;
    QTest::newRow("竜 for 龍 and ヶ for ケ together")
        << u"茨城県竜ヶ崎市3710"_qs << u"301"_qs << u"茨城県南部"_qs << u"茨城県"_qs << u"龍ケ崎市"_qs;
    QTest::newRow("桧 for 檜 in a district split by town")
        << u"東京都西多摩郡桧原村"_qs << u"352"_qs << u"東京都多摩西部"_qs << u"東京都"_qs << u"西多摩郡檜原村"_qs;
    QTest::newRow("条 for 條") << u"大阪府四条畷市中野本町1-1"_qs << u"520"_qs << u"大阪府北部"_qs << u"大阪府"_qs
                               << u"四條畷市"_qs;
    // The same spelling 鹿島市 is a variant of 鹿嶋市 in 茨城県 but an official name in 佐賀県, so the
    // prefecture has to take part in the comparison.
    QTest::newRow("島 for 嶋: 鹿嶋市") << u"茨城県鹿島市宮中"_qs << u"301"_qs << u"茨城県南部"_qs << u"茨城県"_qs
                                       << u"鹿嶋市"_qs;
    QTest::newRow("a municipality's own name is not a variant: 佐賀県鹿島市")
        << u"佐賀県鹿島市納富分"_qs << u"721"_qs << u"佐賀県南部"_qs << u"佐賀県"_qs << u"鹿島市"_qs;
    addUnresolvedRow("variant of a name's beginning only", u"宮城県塩竃"_qs);
    addUnresolvedRow("a variant goes from the official character only (釜石市 has no 竃石市)", u"岩手県竃石市"_qs);
    addUnresolvedRow("a character that is no listed variant", u"宮城県塩竪市"_qs);
}

void TestAreaCodeClass::shippedTables_resolve()
{
    QFETCH(QString, address);

    TAreaCode resolver;
    // A previous result must not survive a non-blank address.
    resolver.setAddress(u"北海道札幌市"_qs);
    // Makes sure there is an earlier result to lose; otherwise the rows that expect empty results
    // would prove nothing about clearing.
    QVERIFY(!resolver.AreaCode().isEmpty());
    resolver.setAddress(address);
    compareWithRowNothingLogged(resolver);
}

void TestAreaCodeClass::shippedTables_everyKeyResolvesToItself()
{
    // The scan stops at the first key that shares less, which finds the best key only when keys
    // with a common beginning stand together; every shipped key must be found from itself.
    const QStringList lines = DecodeTextFile(ReadResource(u"AreaName"_qs)).Lines;
    // A table that came back empty or cut short would let the loop below pass with little or
    // nothing checked.
    QVERIFY(lines.size() > 1000);
    QHash<QString, QString> areaNames;
    for (const QString& line : DecodeTextFile(ReadResource(u"AreaCode"_qs)).Lines) {
        const QStringList fields = line.split(u',');
        // Area lines hold the name first and the code second, so the map runs from code to name.
        // insert() lets a later line replace an earlier one with the same code, the rule the
        // fixture row for equal codes expects of the resolver.
        areaNames.insert(fields.value(1), fields.value(0));
    }

    TAreaCode resolver;
    for (const QString& line : lines) {
        const QString key = line.section(u',', 0, 0);
        const QString code = line.section(u',', 1, 1);
        // The added digit makes the address longer than its key, as a real address is, so an exact
        // comparison of the two would not be enough.
        resolver.setAddress(key + u"1"_qs);
        QVERIFY2(resolver.AreaCode() == code, qPrintable(key));
        QVERIFY2(!resolver.AreaName().isEmpty() && resolver.AreaName() == areaNames.value(code), qPrintable(key));
        QVERIFY2(resolver.PrefName() + resolver.CityName() == key, qPrintable(key));
        QVERIFY2(!resolver.PrefName().isEmpty(), qPrintable(key));
    }
}

// Each row is an address that counts as blank. U+0001 is not white space to QString::trimmed(), so
// a resolver that tested blankness that way would fail the last row.
void TestAreaCodeClass::blankAddress_keepsAreaNameAndCode_data()
{
    QTest::addColumn<QString>("blank");
    QTest::newRow("empty") << QString();
    QTest::newRow("spaces") << u"   "_qs;
    QTest::newRow("control characters and line breaks") << u"\t\r\n \u0001"_qs;
}

void TestAreaCodeClass::blankAddress_keepsAreaNameAndCode()
{
    QFETCH(QString, blank);
    TAreaCode resolver;
    resolver.setAddress(u"東京都千代田区千代田1-1"_qs);
    // A blank address clears the prefecture and municipality but leaves the area code and name of
    // the address before it.
    resolver.setAddress(blank);
    QCOMPARE(resolver.AreaCode(), u"350"_qs);
    QCOMPARE(resolver.AreaName(), u"東京都２３区"_qs);
    QCOMPARE(resolver.PrefName(), QString());
    QCOMPARE(resolver.CityName(), QString());

    // The kept values last only until the next non-blank address.
    resolver.setAddress(u"横浜市中区"_qs);
    // 横浜市中区 has no prefecture and matches nothing, so the values kept through the blank address
    // are dropped here.
    QCOMPARE(resolver.AreaCode(), QString());
    QCOMPARE(resolver.AreaName(), QString());
}

void TestAreaCodeClass::missingTable_logsAndLoadsWhatItCan_data()
{
    QTest::addColumn<bool>("haveCityTable");
    QTest::addColumn<bool>("haveCodeTable");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("missing");

    // Both tables are missing, but only AreaName is expected in the log: the first table that
    // cannot be read is the only one reported.
    QTest::newRow("both missing: matches nothing") << false << false << QString() << QString() << u"AreaName"_qs;
    QTest::newRow("municipality table missing: matches nothing")
        << false << true << QString() << QString() << u"AreaName"_qs;
    QTest::newRow("area table missing: codes without names")
        << true << false << u"350"_qs << QString() << u"AreaCode"_qs;
}

void TestAreaCodeClass::missingTable_logsAndLoadsWhatItCan()
{
    QFETCH(bool, haveCityTable);
    QFETCH(bool, haveCodeTable);
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QString, missing);

    QHash<QString, QByteArray> tables;
    // The resource names run against their contents: AreaName holds the municipality keys with
    // their codes, and AreaCode holds the area names.
    if (haveCityTable) {
        tables.insert(u"AreaName"_qs, ReadResource(u"AreaName"_qs));
    }
    if (haveCodeTable) {
        tables.insert(u"AreaCode"_qs, ReadResource(u"AreaCode"_qs));
    }
    TAreaCode resolver(fixtureTables(tables));
    // Compared before any address is set, which shows that the tables are read, and a failure
    // logged, during construction. Comparing the whole log also rules out a second message.
    QCOMPARE(readLog(*FLogDir), u"TAreaCode.Create:リソース %1 が見つかりません。"_qs.arg(missing));

    resolver.setAddress(u"東京都千代田区千代田1-1"_qs);
    QCOMPARE(resolver.AreaCode(), code);
    QCOMPARE(resolver.AreaName(), name);
    // Prefecture and municipality are cut from the matched key, so they need only the municipality
    // table and appear even when the area names are missing.
    QCOMPARE(resolver.PrefName(), haveCityTable ? u"東京都"_qs : QString());
    QCOMPARE(resolver.CityName(), haveCityTable ? u"千代田区"_qs : QString());
}

void TestAreaCodeClass::fixtureTables_followTheLineAndFieldRules_data()
{
    QTest::addColumn<QByteArray>("cityTable");
    QTest::addColumn<QByteArray>("codeTable");
    QTest::addColumn<QString>("address");
    addResultColumns();

    // Shared area table for most rows: 100 is 甲県東部 and 101 is 甲県西部. Each row varies one detail
    // around it.
    const QByteArray areas = Cp932(u"甲県東部,100,10\r\n甲県西部,101,10\r\n"_qs);
    QTest::newRow("third field of a municipality line is ignored")
        << Cp932(u"甲県乙市,100,extra,more\r\n"_qs) << areas << u"甲県乙市1"_qs << u"100"_qs << u"甲県東部"_qs
        << u"甲県"_qs << u"乙市"_qs;
    QTest::newRow("municipality lines are trimmed, blank lines skipped")
        << Cp932(u"\r\n  \t\r\n 甲県乙市,101 \r\n\r\n"_qs) << areas << u"甲県乙市"_qs << u"101"_qs << u"甲県西部"_qs
        << u"甲県"_qs << u"乙市"_qs;
    QTest::newRow("area lines are not trimmed: a leading blank stays in the name")
        << Cp932(u"甲県乙市,100\r\n"_qs) << Cp932(u" 甲県東部,100,10\r\n"_qs) << u"甲県乙市"_qs << u"100"_qs
        << u" 甲県東部"_qs << u"甲県"_qs << u"乙市"_qs;
    // The address asks for the middle key, which stands alone only if the CR before it and the LF
    // after it both end a line. The last line has no line end at all.
    QTest::newRow("lone CR and lone LF end lines too")
        << Cp932(u"甲県乙市,100\r甲県丙市,101\n甲県丁町,100"_qs) << areas << u"甲県丙市"_qs << u"101"_qs
        << u"甲県西部"_qs << u"甲県"_qs << u"丙市"_qs;
    QTest::newRow("equal codes in the area table: the last name wins")
        << Cp932(u"甲県乙市,100\r\n"_qs) << Cp932(u"一,100,10\r\n二,100,10\r\n"_qs) << u"甲県乙市"_qs << u"100"_qs
        << u"二"_qs << u"甲県"_qs << u"乙市"_qs;
    // 0100 is not the area table's 100, so the code is returned as written and the area name stays
    // empty.
    QTest::newRow("codes compare as text, not as numbers") << Cp932(u"甲県乙市,0100\r\n"_qs) << areas << u"甲県乙市"_qs
                                                           << u"0100"_qs << QString() << u"甲県"_qs << u"乙市"_qs;
    // 都 does not end a prefecture in general; only 県 and the special prefixes do, so 甲都乙区 stays in
    // one piece.
    QTest::newRow("key without 県: no prefecture, the whole key is the municipality")
        << Cp932(u"甲都乙区,100\r\n"_qs) << areas << u"甲都乙区"_qs << u"100"_qs << u"甲県東部"_qs << QString()
        << u"甲都乙区"_qs;
    QTest::newRow("prefecture ends at the first 県") << Cp932(u"甲県乙県丙市,100\r\n"_qs) << areas << u"甲県乙県丙市"_qs
                                                     << u"100"_qs << u"甲県東部"_qs << u"甲県"_qs << u"乙県丙市"_qs;
    // The key still matches, so prefecture and municipality are filled. An empty code alone does
    // not mean that no key was found.
    QTest::newRow("key without a code: no area")
        << Cp932(u"甲県乙市\r\n"_qs) << areas << u"甲県乙市"_qs << QString() << QString() << u"甲県"_qs << u"乙市"_qs;
    // The other rows are CP932. The mark must also be left out of the first key, or 甲県乙市 would not
    // match.
    QTest::newRow("byte-order mark selects UTF-8")
        << QByteArray("\xEF\xBB\xBF") + u"甲県乙市,100\r\n"_qs.toUtf8() << areas << u"甲県乙市"_qs << u"100"_qs
        << u"甲県東部"_qs << u"甲県"_qs << u"乙市"_qs;
}

void TestAreaCodeClass::fixtureTables_followTheLineAndFieldRules()
{
    QFETCH(QByteArray, cityTable);
    QFETCH(QByteArray, codeTable);
    QFETCH(QString, address);

    // MuniName is not given, so the reader returns it empty and the log stays empty as the
    // comparison requires.
    TAreaCode resolver(fixtureTables({{u"AreaName"_qs, cityTable}, {u"AreaCode"_qs, codeTable}}));
    resolver.setAddress(address);
    compareWithRowNothingLogged(resolver);
}

void TestAreaCodeClass::unorderedTable_longestWholeKeyWins()
{
    // Every key is looked at: the longest whole key wins wherever it stands in the table.
    const QByteArray cities = Cp932(u"甲県乙市,100\r\n甲県己市,101\r\n丙県,102\r\n甲県乙市丁町,103\r\n"_qs);
    // 甲県乙市 (100) and 甲県乙市丁町 (103) both begin the first address but stand apart in the table, with
    // an unrelated 丙県 between them. A scan that stopped at the first poorer key would return 100.
    const QByteArray areas = Cp932(u"東,100,10\r\n西,101,10\r\n南,102,10\r\n北,103,10\r\n"_qs);
    TAreaCode resolver(fixtureTables({{u"AreaName"_qs, cities}, {u"AreaCode"_qs, areas}}));
    resolver.setAddress(u"甲県乙市丁町1"_qs);
    QCOMPARE(resolver.AreaCode(), u"103"_qs);
    QCOMPARE(resolver.CityName(), u"乙市丁町"_qs);
    // 甲県乙市丁町 fails at 戊, so the shorter whole key 甲県乙市 answers.
    resolver.setAddress(u"甲県乙市戊町1"_qs);
    QCOMPARE(resolver.AreaCode(), u"100"_qs);

    // A key that only shares a beginning with the address is no match.
    resolver.setAddress(u"甲県戊市"_qs);
    QCOMPARE(resolver.AreaCode(), QString());
    QCOMPARE(resolver.PrefName(), QString());
}

void TestAreaCodeClass::shippedTables_everyMunicipality()
{
    // Every municipality of the names table, written with its district, without it (towns and
    // villages, as people write them) and as its prefecture alone, against the key it belongs
    // to: the longest key its full name begins with (Nara: the prefecture-wide entry).
    QList<QPair<QString, QString>> keys; // key, code
    for (const QString& line : DecodeTextFile(ReadResource(u"AreaName"_qs)).Lines) {
        if (!line.isEmpty()) {
            keys.append({line.section(u',', 0, 0), line.section(u',', 1, 1)});
        }
    }
    // Finds the expected key by plain search through the whole table, independent of the
    // resolver's own method. The pair stays empty when no key fits, which the loop below treats as
    // a failure.
    const auto keyOf = [&keys](const QString& name) {
        QPair<QString, QString> best;
        for (const auto& key : keys) {
            // The comparison uses the short form 奈良県, but the pair returned keeps the full key,
            // because that is what the resolver's prefecture and municipality add up to.
            const QString matchKey = key.first == u"奈良県奈良県全域"_qs ? u"奈良県"_qs : key.first;
            if (name.startsWith(matchKey) && matchKey.size() > best.first.size()) {
                best = key;
            }
        }
        return best;
    };
    const QStringList names = QString::fromUtf8(ReadResource(u"MuniName"_qs)).split(u'\n', Qt::SkipEmptyParts);
    // Pins the size of the names table, so lost or added lines are noticed; update it together
    // with the table.
    QCOMPARE(names.size(), 1892);

    TAreaCode resolver;
    int withoutDistrict = 0;
    for (const QString& line : names) {
        const QString name = line.section(u',', 1);
        const QPair<QString, QString> key = keyOf(name);
        QVERIFY2(!key.first.isEmpty(), qPrintable(name));
        const auto resolvesToKey = [&resolver, &key](const QString& address) {
            resolver.setAddress(address);
            return resolver.AreaCode() == key.second && resolver.PrefName() + resolver.CityName() == key.first;
        };
        QVERIFY2(resolvesToKey(name + u"1-1"_qs), qPrintable(name));

        // Read while the resolver still holds the result for the full name; the calls below
        // replace it.
        const QString pref = resolver.PrefName();
        const QString municipality = name.mid(pref.size());
        const qsizetype gun = municipality.indexOf(u'郡');
        // The name has to end in 町 or 村 because cities can contain 郡 too: in 大和郡山市 it is at index
        // 2, but nothing before it is a district. An index of 0 would leave no district name.
        if (gun > 0 && (municipality.endsWith(u'町') || municipality.endsWith(u'村'))) {
            ++withoutDistrict;
            // Cuts after the first 郡 only: 赤穂郡上郡町 has it at index 2, and mid(3) gives 上郡町 with its
            // own 郡 intact.
            const QString written = pref + municipality.mid(gun + 1);
            QVERIFY2(resolvesToKey(written + u"1-1"_qs), qPrintable(written));
        }

        // A prefecture alone must give no area, since its municipalities lie in several; 奈良県 is
        // the exception because one entry covers it all.
        resolver.setAddress(pref);
        if (pref == u"奈良県"_qs) {
            QCOMPARE(resolver.AreaCode(), u"540"_qs);
        } else {
            QVERIFY2(resolver.AreaCode().isEmpty() && resolver.PrefName().isEmpty(), qPrintable(pref));
        }
    }
    // Shows that the form without a district was really tried; had the condition above stopped
    // matching, the loop would still pass.
    QCOMPARE(withoutDistrict, 917);
    QCOMPARE(readLog(*FLogDir), QString());
}

void TestAreaCodeClass::shippedTables_everyVariantOfEveryName()
{
    // Every municipality of the names table written with each listed variant of each of its
    // characters (and without its district, for towns and villages) resolves as its own name does.
    const QStringList names = QString::fromUtf8(ReadResource(u"MuniName"_qs)).split(u'\n', Qt::SkipEmptyParts);
    TAreaCode resolver;
    int variants = 0;
    for (const QString& line : names) {
        const QString name = line.section(u',', 1);
        resolver.setAddress(name + u"1-1"_qs);
        // Code and full key are joined into one string, so a single comparison covers both. It
        // must be built before the resolver is given a variant.
        const QString expected = resolver.AreaCode() + u'|' + resolver.PrefName() + resolver.CityName();
        const QString pref = resolver.PrefName();
        const QString municipality = name.mid(pref.size());
        QStringList written{name};
        const qsizetype gun = municipality.indexOf(u'郡');
        if (gun > 0 && (municipality.endsWith(u'町') || municipality.endsWith(u'村'))) {
            written.append(pref + municipality.mid(gun + 1));
        }
        for (const QString& form : written) {
            // Replaces one character at a time, always starting from the official form. 宮城県塩竈市 has
            // 竈 at index 4 and yields 宮城県塩竃市 and 宮城県塩釜市, two of the counted variants.
            for (qsizetype i = 0; i < form.size(); ++i) {
                for (const TNameVariantRec& variant : NameVariants) {
                    if (form.at(i).unicode() != variant.Official) {
                        continue;
                    }
                    for (const char16_t character : variant.Written) {
                        QString spelled = form;
                        spelled[i] = QChar(character);
                        ++variants;
                        resolver.setAddress(spelled + u"1-1"_qs);
                        QCOMPARE(resolver.AreaCode() + u'|' + resolver.PrefName() + resolver.CityName(), expected);
                    }
                }
            }
        }
    }
    // 塩竈市 (竃, 釜), 鰺ヶ沢町 (2), the 3 towns of 檜山郡 (with the district only), 檜枝岐村 (2),
    // 檜原村 (2), 檮原町 (2), 飯舘村 (2), 龍ケ崎市, 天龍村 (2), 龍郷町 (2), 下條村 (2), 四條畷市, 五條市,
    // 鹿嶋市, 聖籠町 (2), 剣淵町 (2); towns and villages also without their district.
    QCOMPARE(variants, 29);
    QCOMPARE(readLog(*FLogDir), QString());
}

void TestAreaCodeClass::fixtureTables_variantOfTwoMunicipalitiesNamesNone_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("code");
    QTest::newRow("own name") << u"甲県檜山町1"_qs << u"100"_qs;
    QTest::newRow("a variant that is another municipality's own name is that one's") << u"甲県桧山町1"_qs << u"101"_qs;
    // Only 條 is replaced by 条 here, which leads to 龍條町. 竜條町 is no candidate, because a variant
    // never goes from 竜 back to 龍.
    QTest::newRow("variant of one municipality") << u"甲県龍条町1"_qs << u"103"_qs;
    QTest::newRow("variant of two municipalities: none") << u"甲県竜条町1"_qs << QString();
    // 竜條町 could also be 龍條町 with 龍 replaced, but an exact name is taken before variants are
    // considered.
    QTest::newRow("own name beside a variant of another") << u"甲県竜條町1"_qs << u"104"_qs;
}

// No names table is given, so the variants here are found from the municipality keys alone.
void TestAreaCodeClass::fixtureTables_variantOfTwoMunicipalitiesNamesNone()
{
    QFETCH(QString, address);
    QFETCH(QString, code);
    // 竜条町 is written with variants of 龍條町 (103) and of 竜條町 (104) alike.
    const QByteArray cities = Cp932(u"甲県檜山町,100\r\n甲県桧山町,101\r\n甲県龍條町,103\r\n甲県竜條町,104\r\n"_qs);
    const QByteArray areas = Cp932(u"一,100,10\r\n二,101,10\r\n三,103,10\r\n四,104,10\r\n"_qs);
    TAreaCode resolver(fixtureTables({{u"AreaName"_qs, cities}, {u"AreaCode"_qs, areas}}));
    resolver.setAddress(address);
    QCOMPARE(resolver.AreaCode(), code);
    // An ambiguous spelling has to count as no match at all: the prefecture stays empty along with
    // the code, even though both candidates lie in 甲県.
    QCOMPARE(resolver.PrefName().isEmpty(), code.isEmpty());
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is declared in a source file and its generated code needs that
// definition.
QTEST_GUILESS_MAIN(TestAreaCodeClass)
#include "TestAreaCodeClass.moc"
