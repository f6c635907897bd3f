/*
 * Checks the text helpers that trim, replace, compare and escape strings before they go into
 * scripts, number parsing or messages. Each test is a table: the _data function names the columns
 * and fills the rows, and its partner fetches them by the same names, calls one helper and
 * compares the result. The rows share no state, so they can be added or moved freely. The script
 * JSON test differs in checking properties of the output and reading it back instead of comparing
 * a fixed text.
 */
#include "common/TextRules.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

class TestTextRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void trim_data();
    void trim();
    void replaceAll_data();
    void replaceAll();
    void commonPrefixLength_data();
    void commonPrefixLength();
    void scriptLiteral_data();
    void scriptLiteral();
    void scriptJson_staysInItsElementAndReadsBackTheSame_data();
    void scriptJson_staysInItsElementAndReadsBackTheSame();
    void asciiNumberText_data();
    void asciiNumberText();
    void outsideText_data();
    void outsideText();
    void boxText_data();
    void boxText();
};

void TestTextRules::trim_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("blanks and controls at both ends go") << QStringLiteral(" \t\r\nabc \x01") << QStringLiteral("abc");
    // U+3000 counts as white space in Unicode, and QString::trimmed would remove it. Here it must
    // stay, since only the space and the control characters below it are cut.
    QTest::newRow("ideographic space stays")
        << QStringLiteral("\u3000東京\u3000") << QStringLiteral("\u3000東京\u3000");
    QTest::newRow("inner blanks stay") << QStringLiteral(" a b ") << QStringLiteral("a b");
    // A null QString compares equal to an empty one, so the row does not prescribe which of the
    // two comes back.
    QTest::newRow("all blank gives empty") << QStringLiteral(" \t ") << QString();
    QTest::newRow("NUL is trimmed") << QString(QChar(0)) + QStringLiteral("x") << QStringLiteral("x");
}

void TestTextRules::trim()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(TrimText(text), expected);
}

void TestTextRules::replaceAll_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("expected");
    QTest::newRow("minus sign to full-width hyphen-minus")
        << QStringLiteral("1\u22121\u22122") << QStringLiteral("\u2212") << QStringLiteral("\uFF0D")
        << QStringLiteral("1\uFF0D1\uFF0D2");
    // The first two letters become b and the search goes on behind them, where a single a is left:
    // "ba", not "ab".
    QTest::newRow("no overlap, left to right")
        << QStringLiteral("aaa") << QStringLiteral("aa") << QStringLiteral("b") << QStringLiteral("ba");
    // The search resumes after the inserted text. Searching it again would find another a each
    // time and never end.
    QTest::newRow("replacement not searched again")
        << QStringLiteral("ab") << QStringLiteral("a") << QStringLiteral("aa") << QStringLiteral("aab");
    QTest::newRow("nothing found") << QStringLiteral("xyz") << QStringLiteral("q") << QStringLiteral("r")
                                   << QStringLiteral("xyz");
    // An empty search text would match at every position, so it is defined to change nothing.
    QTest::newRow("empty find changes nothing")
        << QStringLiteral("xyz") << QString() << QStringLiteral("r") << QStringLiteral("xyz");
}

void TestTextRules::replaceAll()
{
    QFETCH(QString, text);
    QFETCH(QString, find);
    QFETCH(QString, replacement);
    QFETCH(QString, expected);
    QCOMPARE(ReplaceAll(text, find, replacement), expected);
}

void TestTextRules::commonPrefixLength_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    // The column has the exact type the helper's result is compared with, which is why the rows
    // wrap their numbers in qsizetype.
    QTest::addColumn<qsizetype>("expected");
    // 大阪府大阪 is shared, five characters; then 狭 meets 市.
    QTest::newRow("shared beginning") << QStringLiteral("大阪府大阪狭山市") << QStringLiteral("大阪府大阪市北区")
                                      << qsizetype(5);
    // The large and the small ke are different characters and are not treated as equal, so the
    // count stops after 茨城県龍.
    QTest::newRow("ke and small ke differ")
        << QStringLiteral("茨城県龍ケ崎市") << QStringLiteral("茨城県龍ヶ崎市") << qsizetype(4);
    QTest::newRow("empty gives zero") << QString() << QStringLiteral("x") << qsizetype(0);
    QTest::newRow("whole shorter text") << QStringLiteral("東京都") << QStringLiteral("東京都千代田区") << qsizetype(3);
    // The character is stored as two UTF-16 units and the result counts units: two for the shared
    // character, none for the differing letters.
    QTest::newRow("surrogate pairs count as two units")
        << QStringLiteral("\U00020BB7a") << QStringLiteral("\U00020BB7b") << qsizetype(2);
}

void TestTextRules::commonPrefixLength()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(qsizetype, expected);
    QCOMPARE(CommonPrefixLength(a, b), expected);
}

void TestTextRules::scriptLiteral_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << QStringLiteral("東京都") << QStringLiteral("\"東京都\"");
    QTest::newRow("quote and backslash") << QStringLiteral("a\"b\\c") << QStringLiteral("\"a\\\"b\\\\c\"");
    // U+2028 and U+2029 count as line terminators in script, so they are escaped along with CR and
    // LF.
    QTest::newRow("line terminators") << QStringLiteral("a\r\nb\u2028c\u2029")
                                      << QStringLiteral("\"a\\r\\nb\\u2028c\\u2029\"");
    QTest::newRow("control characters") << QStringLiteral("\x01\x1f") << QStringLiteral("\"\\u0001\\u001f\"");
    // Escaping the < alone is enough to keep an HTML parser from seeing an end tag; the slash and
    // the > stay as they are. The script still reads the escape as <.
    QTest::newRow("script end tag cannot close an element")
        << QStringLiteral("</script>") << QStringLiteral("\"\\u003C/script>\"");
}

void TestTextRules::scriptLiteral()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(ToScriptStringLiteral(text), expected);
}

void TestTextRules::scriptJson_staysInItsElementAndReadsBackTheSame_data()
{
    QTest::addColumn<QString>("value");
    // In HTML this sequence switches the parser to a state in which the next script end tag no
    // longer closes the element, so the rest of the page would be taken as script.
    QTest::newRow("a comment opener and a script start tag, as a client's setting may hold")
        << QStringLiteral("<!--<script>");
    QTest::newRow("a script end tag and a new element") << QStringLiteral("</script><script>alert(1)</script>");
    QTest::newRow("the two line terminators of script") << QStringLiteral("札幌\u2028市\u2029区");
    QTest::newRow("other text, quotes and backslashes stay JSON's") << QStringLiteral("地盤増幅率: 1.5 \"a\\b\" > c");
}

void TestTextRules::scriptJson_staysInItsElementAndReadsBackTheSame()
{
    QFETCH(QString, value);
    // The second member makes sure that a number passes through as well. 35.5 has an exact binary
    // form, so the comparison of the objects does not depend on rounding.
    const QJsonObject object{{QStringLiteral("title"), value}, {QStringLiteral("lat"), 35.5}};
    const QString out = ToScriptJson(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
    // In JSON a < can occur only inside strings, where it may be written as an escape. None may be
    // left in the output, yet parsing must give the same object.
    QVERIFY2(!out.contains(u'<'), qPrintable(out));
    QVERIFY(!out.contains(QChar(0x2028)) && !out.contains(QChar(0x2029)));
    QCOMPARE(QJsonDocument::fromJson(out.toUtf8()).object(), object);
}

void TestTextRules::asciiNumberText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("full-width digits and point") << QStringLiteral("１３９．７５") << QStringLiteral("139.75");
    QTest::newRow("full-width minus and plus") << QStringLiteral("－３５．１") << QStringLiteral("-35.1");
    QTest::newRow("minus sign U+2212") << QStringLiteral("\u22121.5") << QStringLiteral("-1.5");
    // Only the width changes: the comma does not become a point, so its meaning is left to the
    // locale that parses the number.
    QTest::newRow("full-width comma for a comma locale") << QStringLiteral("３５，７") << QStringLiteral("35,7");
    // The last character is the long vowel mark, which looks like a minus sign but is a letter and
    // must not be turned into one.
    QTest::newRow("ASCII and other text stay") << QStringLiteral("139.7e0 abc ー") << QStringLiteral("139.7e0 abc ー");
}

void TestTextRules::asciiNumberText()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(ToAsciiNumberText(text), expected);
}

void TestTextRules::outsideText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain text stays") << QStringLiteral("東京都千代田区") << QStringLiteral("東京都千代田区");
    QTest::newRow("markup stays as its characters")
        << QStringLiteral("<a href=\"file:///etc\">x</a>") << QStringLiteral("<a href=\"file:///etc\">x</a>");
    // A control character or line separator becomes its code in four hex digits, so the result
    // stays on one line and still shows what was there. CR and LF are written separately, not as
    // one break.
    QTest::newRow("line breaks and controls by their code")
        << QStringLiteral("a\r\nb\tc\x1b") + QChar(0x2028)
        << QStringLiteral("a<U+000d><U+000a>b<U+0009>c<U+001b><U+2028>");
    // The ellipsis comes on top of the limit: 200 characters are kept and the result has 201.
    QTest::newRow("cut after 200 characters") << QString(250, u'x') << QString(200, u'x') + QStringLiteral("…");
    // The emoji takes units 200 and 201, so a cut after 200 would leave half of it. The whole
    // character is dropped and 199 remain.
    QTest::newRow("a pair of surrogates is not split")
        << QString(199, u'x') + QStringLiteral("😀") << QString(199, u'x') + QStringLiteral("…");
}

void TestTextRules::outsideText()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(OutsideText(text), expected);
}

void TestTextRules::boxText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Unlike OutsideText, this helper keeps LF, since the text may have several lines.
    QTest::newRow("lines of the message stay")
        << QStringLiteral("一行目\n\n三行目") << QStringLiteral("一行目\n\n三行目");
    // A CR is not accepted as a line break here; it is shown by its code like the bell character.
    QTest::newRow("other controls by their code") << QStringLiteral("a\rb\x07") << QStringLiteral("a<U+000d>b<U+0007>");
    QTest::newRow("cut after 2000 characters") << QString(3000, u'x') << QString(2000, u'x') + QStringLiteral("…");
    QString manyLines;
    QString fortyLines;
    for (int line = 1; line <= 100; ++line) {
        manyLines += QString::number(line) + u'\n';
        if (line <= 40) {
            // The 40th line gets no break, because the ellipsis is expected directly after its
            // text, as "40…".
            fortyLines += QString::number(line) + (line < 40 ? QStringLiteral("\n") : QString());
        }
    }
    // The 100 short lines are only 292 characters, far below 2000, so it is the line limit that
    // cuts here.
    QTest::newRow("cut after 40 lines") << manyLines << fortyLines + QStringLiteral("…");
}

void TestTextRules::boxText()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(BoxText(text), expected);
}

QTEST_GUILESS_MAIN(TestTextRules)
#include "TestTextRules.moc"
