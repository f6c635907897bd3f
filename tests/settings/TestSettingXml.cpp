/*
 * Checks how DecodeSettingText settles the encoding of a settings file from a mark at its start,
 * the encoding its XML declaration names and what its bytes can be read as. encodingOfFile runs
 * rows of hand-built bytes and compares three results: the encoding, the mark flag and the flag
 * for a foreign declaration. strayByteRule_everyMunicipality then builds files from the places in
 * the municipality table and checks the encoding alone, so a change to the stray-byte rule is
 * tried on real names too.
 */
#include "common/TextFile.h"
#include "settings/SettingXml.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include "tests/support/Cp932.h"

namespace {
// Puts the mark FF FE first, then each UTF-16 code unit with its low byte first, so 東 (U+6771)
// becomes 71 67. A character beyond U+FFFF comes out as its two units in order.
QByteArray utf16le(const QString& text)
{
    QByteArray bytes("\xFF\xFE", 2);
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

// A settings file as the client writes it, with its prefecture and municipality.
QString clientFile(const QString& pref, const QString& city)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Setting>\r\n  <lon>135.5</lon>\r\n"
                          "  <lat>34.6</lat>\r\n  <pref>%1</pref>\r\n  <city>%2</city>\r\n</Setting>\r\n")
        .arg(pref, city);
}

// Every prefecture and municipality of the municipality table.
QList<std::pair<QString, QString>> municipalities()
{
    QFile table(QStringLiteral(PELMOR_TEST_DATA "/../../resources/AreaName.txt"));
    if (!table.open(QIODevice::ReadOnly)) {
        // qFatal ends the run, so a missing table cannot pass as an empty list.
        qFatal("municipality table missing");
    }
    // The pattern ..?.県 takes two or three characters before 県 and tries three first; the four
    // names that do not end in 県 are spelled out. 神奈川県横浜市 splits into 神奈川県 and 横浜市.
    static const QRegularExpression name(QStringLiteral("^(東京都|北海道|京都府|大阪府|..?.県)(.+)$"));
    QList<std::pair<QString, QString>> places;
    for (const QString& line : DecodeTextFile(table.readAll()).Lines) {
        // The name is the text before the first comma. A line whose name does not begin with a
        // prefecture and go on after it is skipped.
        const QRegularExpressionMatch match = name.match(line.section(u',', 0, 0));
        if (match.hasMatch()) {
            places.append({match.captured(1), match.captured(2)});
        }
    }
    return places;
}
} // namespace

class TestSettingXml : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void encodingOfFile_data();
    void encodingOfFile();
    void strayByteRule_everyMunicipality();
};

void TestSettingXml::encodingOfFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("encoding");
    QTest::addColumn<bool>("bom");
    QTest::addColumn<bool>("foreign"); // only ASCII may be written
    const int utf8 = int(TTextEncoding::teUtf8);
    const int cp = int(TTextEncoding::teCp932);
    const QByteArray body("<s><lon>1</lon></s>\r\n");
    const auto declared = [&body](const char* name) {
        return QByteArray("<?xml version=\"1.0\" encoding=\"") + name + "\"?>\r\n" + body;
    };
    QTest::newRow("ASCII without a declaration: UTF-8, XML's default") << body << utf8 << false << false;
    QTest::newRow("ASCII declaring UTF-8") << declared("UTF-8") << utf8 << false << false;
    QTest::newRow("ASCII declaring Shift_JIS") << declared("Shift_JIS") << cp << false << false;
    QTest::newRow("ASCII declaring windows-31j") << declared("windows-31j") << cp << false << false;
    QTest::newRow("ASCII declaring ISO-8859-1") << declared("ISO-8859-1") << utf8 << false << true;
    QTest::newRow("ASCII declaring UTF-16 without a mark or NUL byte: cannot be UTF-16, the bytes decide")
        << declared("UTF-16") << utf8 << false << false;
    // The length 8 is given because the literal holds a NUL: three bytes of <c>, the NUL and four
    // of </c>. Measured as a C string it would end after <c>.
    QTest::newRow("declaring UTF-16 without a mark, a NUL byte among the bytes")
        << declared("utf-16") + QByteArray("<c>\0</c>", 8) << utf8 << false << true;
    QTest::newRow("ASCII declaring EUC-JP, which a reader knows") << declared("EUC-JP") << utf8 << false << true;
    QTest::newRow("ASCII declaring a name no converter knows: the bytes decide")
        << declared("x-client-private") << utf8 << false << false;
    QTest::newRow("code page 932 without a declaration")
        << Cp932(QStringLiteral("<p>東京都</p>")) << cp << false << false;
    QTest::newRow("code page 932 under a UTF-8 declaration, as earlier tools left it")
        << declared("utf-8") + Cp932(QStringLiteral("<p>東京都</p>")) << cp << false << false;
    // E6 9D B1 (東) reads as code page 932 too: E6 9D and a half-width katakana.
    QTest::newRow("UTF-8 bytes that are code page 932 too, declared Shift_JIS")
        << declared("Shift_JIS") + QByteArray("<p>\xE6\x9D\xB1</p>") << cp << false << false;
    // E3 81 82 (あ): E3 81, then a lead byte without its trail. Readers still read it as declared.
    QTest::newRow("UTF-8 bytes that are no code page 932, declared Shift_JIS")
        << declared("Shift_JIS") + QByteArray("<p>\xE3\x81\x82</p>") << utf8 << false << true;
    QTest::newRow("UTF-8 with a mark, declared Shift_JIS")
        << QByteArray("\xEF\xBB\xBF") + declared("Shift_JIS") << utf8 << true << true;
    QTest::newRow("UTF-16LE with a mark, declared utf-16")
        << utf16le(QString::fromLatin1(declared("utf-16"))) << int(TTextEncoding::teUtf16LE) << true << false;
    QTest::newRow("UTF-16LE with a mark, declared UTF-8")
        << utf16le(QString::fromLatin1(declared("UTF-8"))) << int(TTextEncoding::teUtf16LE) << true << true;
    // The stray bytes are 81 and FF, against three characters in p and two in c. Two against five
    // leaves the file UTF-8; the next row's four against four does not.
    QTest::newRow("UTF-8 with two stray bytes among five characters")
        << QByteArray("<p>\xE5\xA4\xA7\xE9\x98\xAA\xE5\xBA\x9C\x81</p><c>\xE5\xA0\xBA\xE5\xB8\x82\xFF</c>") << utf8
        << false << false;
    QTest::newRow("UTF-8 with as many stray bytes as characters")
        << QByteArray("<p>\xE5\xA4\xA7\x81\xE9\x98\xAA\x82\xE5\xBA\x9C\x83\xE5\xB8\x82\x84</p>") << cp << false
        << false;
}

void TestSettingXml::encodingOfFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, encoding);
    QFETCH(bool, bom);
    QFETCH(bool, foreign);
    const TSettingTextRec file = DecodeSettingText(bytes);
    QCOMPARE(int(file.Encoding), encoding);
    QCOMPARE(file.HasBom, bom);
    QCOMPARE(file.ForeignDeclaration, foreign);
}

void TestSettingXml::strayByteRule_everyMunicipality()
{
    // The rule for UTF-8 with stray bytes against every place the client can be set to: its file
    // in code page 932 under a UTF-8 declaration stays code page 932; its file in UTF-8 with one
    // stray byte, or one character of code page 932 written into it, stays UTF-8.
    const QList<std::pair<QString, QString>> places = municipalities();
    // Guards the loop below: a table that had shrunk, or no longer fitted the pattern, would leave
    // few places to try and the test would still pass.
    QVERIFY(places.size() > 1000);
    for (const auto& [pref, city] : places) {
        const QString file = clientFile(pref, city);
        QCOMPARE(int(DecodeSettingText(Cp932(file)).Encoding), int(TTextEncoding::teCp932));
        // 81 is a lead byte, and the < that follows it is no trail byte. ① is the pair 87 40, of
        // which 40 is also the ASCII @, so read as UTF-8 only 87 is stray.
        for (const QByteArray& stray : {QByteArray("\x81"), Cp932(QStringLiteral("①"))}) {
            QByteArray bytes = file.toUtf8();
            // The stray goes in after the last whole character of the prefecture, so the UTF-8
            // characters on either side stay intact.
            bytes.insert(bytes.indexOf("</pref>"), stray);
            // The place is given in the failure text because the whole loop runs under one test
            // name.
            QVERIFY2(DecodeSettingText(bytes).Encoding == TTextEncoding::teUtf8, qPrintable(pref + city));
        }
    }
}

QTEST_GUILESS_MAIN(TestSettingXml)
#include "TestSettingXml.moc"
