/*
 * Checks the conversion between text and floating-point numbers in both directions, with the
 * decimal separator given as an argument. Parsing either yields the value or throws EPelmorError
 * with a message quoting the text. Formatting gives at most 15 significant digits in fixed
 * notation, without trailing zeros. Each test takes its rows from the _data slot of the same name.
 */
#include "common/NumberFormat.h"
#include "common/PelmorError.h"

#include <QTest>

class TestNumberFormat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void parseRefuses_data();
    void parseRefuses();
    void format_data();
    void format();
};

void TestNumberFormat::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<double>("expected");
    QTest::newRow("plain") << QStringLiteral("139.6917") << QChar(u'.') << 139.6917;
    QTest::newRow("negative") << QStringLiteral("-35.5") << QChar(u'.') << -35.5;
    QTest::newRow("blanks around") << QStringLiteral(" 140 ") << QChar(u'.') << 140.0;
    QTest::newRow("exponent as a position report writes it") << QStringLiteral("1e-7") << QChar(u'.') << 1e-7;
    QTest::newRow("comma separator") << QStringLiteral("35,5") << QChar(u',') << 35.5;
    QTest::newRow("leading separator") << QStringLiteral(".5") << QChar(u'.') << 0.5;
}

void TestNumberFormat::parse()
{
    QFETCH(QString, text);
    QFETCH(QChar, separator);
    QFETCH(double, expected);
    // Narrowed so that both sides are double. QCOMPARE on doubles allows a relative difference of
    // about 1e-12, so the last bits are not checked.
    QCOMPARE(double(TextToFloat(text, separator)), expected);
}

void TestNumberFormat::parseRefuses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QChar>("separator");
    // With a comma as separator, the full stop is neither a second decimal sign nor a skipped
    // grouping mark.
    QTest::newRow("full stop under a comma locale") << QStringLiteral("139.6917") << QChar(u',');
    // Empty text is an error, not zero.
    QTest::newRow("empty") << QString() << QChar(u'.');
    QTest::newRow("letters") << QStringLiteral("abc") << QChar(u'.');
    QTest::newRow("trailing garbage") << QStringLiteral("1.5x") << QChar(u'.');
    QTest::newRow("bare exponent") << QStringLiteral("1e") << QChar(u'.');
    QTest::newRow("two separators") << QStringLiteral("1.2.3") << QChar(u'.');
}

void TestNumberFormat::parseRefuses()
{
    QFETCH(QString, text);
    QFETCH(QChar, separator);
    try {
        TextToFloat(text, separator);
        // QFAIL records the failure and returns from the test, so the handler below sees only what
        // TextToFloat throws.
        QFAIL("no error raised");
    } catch (const EPelmorError& e) {
        QCOMPARE(e.Message(), QStringLiteral("'%1' は浮動小数点数ではありません").arg(text));
    }
}

void TestNumberFormat::format_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("single");
    QTest::addColumn<QString>("expected");
    // The nearest 32-bit value to 35.6895 is about 35.68949890136719; 15 significant digits of it
    // give this text.
    QTest::newRow("latitude through 32 bits") << 35.6895 << true << QStringLiteral("35.6894989013672");
    QTest::newRow("longitude through 32 bits") << 139.6917 << true << QStringLiteral("139.691696166992");
    QTest::newRow("whole number has no point") << 140.0 << true << QStringLiteral("140");
    QTest::newRow("no trailing zeros") << 35.5 << false << QStringLiteral("35.5");
    QTest::newRow("negative") << -0.25 << false << QStringLiteral("-0.25");
    QTest::newRow("small fraction stays fixed") << 0.000123 << false << QStringLiteral("0.000123");
    // The sum is stored as about 0.30000000000000004. Rounding to 15 digits removes the tail, and
    // the zeros left over are dropped.
    QTest::newRow("rounded to 15 digits") << 0.1 + 0.2 << false << QStringLiteral("0.3");
    QTest::newRow("zero") << 0.0 << false << QStringLiteral("0");
}

void TestNumberFormat::format()
{
    QFETCH(double, value);
    QFETCH(bool, single);
    QFETCH(QString, expected);
    // The trip through float loses precision for good; widening back to long double keeps that
    // error, and the expected texts show it.
    const long double v = single ? static_cast<long double>(static_cast<float>(value)) : value;
    QCOMPARE(FloatToText(v), expected);
    // Only the decimal sign may differ: "35.5" becomes "35,5", while "140" stays as it is.
    QCOMPARE(FloatToText(v, QChar(u',')), QString(expected).replace(u'.', u','));
}

QTEST_GUILESS_MAIN(TestNumberFormat)
#include "TestNumberFormat.moc"
