/*
 * Checks that text files survive being read into lines and written back: bytes, encoding, byte
 * order mark, line breaks, permissions and, when a write fails, the old content. Most tests put
 * raw bytes into a temporary folder, pass them through ReadTextFile and WriteTextFile, and compare
 * the raw bytes afterwards; others call the code page 932 and offset-mapping functions directly.
 * Functions ending in _data fill the rows that the function of the same name fetches by column
 * name. The size limit tests change state of the whole process, so one restores it through a
 * scoped object and the other does its work in a child process.
 */
#include "common/PelmorError.h"
#include "common/TextFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>

#include "tests/SmallFileSystem.h"
#include "tests/support/TestFiles.h"

namespace {
// Makes every write past the given size fail, as a full disk would, for the life of the object.
class TFileSizeLimit
{
public:
    explicit TFileSizeLimit(rlim_t bytes)
    {
        // The old limit must be read first: the copy changed below starts from it, and the
        // destructor puts it back.
        getrlimit(RLIMIT_FSIZE, &FOld);
        // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
        // write return an error that the code under test can report.
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = FOld;
        // Only the soft limit is lowered. The hard limit stays as found, so the destructor may
        // raise the soft one again without special rights.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFileSizeLimit()
    {
        // The limit goes back before the signal handler does. In the other order there would be a
        // moment with the low limit and the old handler, when a large write could end the process.
        setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldHandler);
    }
    // A copy would restore the limit and the handler when it died, possibly while the first object
    // still needs them.
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    rlimit FOld{};
    void (*FOldHandler)(int) = nullptr;
};
} // namespace

// Qt Test runs the private slots in the order declared here, once per row where a matching _data
// slot exists. childSavesUnderSizeLimit is also a slot, so that it can be picked by name on the
// command line; in an ordinary run it skips itself.
class TestTextFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void splitLines_data();
    void splitLines();
    void cp932_decodesAsWindows_data();
    void cp932_decodesAsWindows();
    void cp932_everyByteAndPairComesBack();
    void cp932_textEncodesBackExceptDuplicateCodes();
    void encodingByBytes_data();
    void encodingByBytes();
    void untouchedArbitraryBytes_comeBackIdentical();
    void mappedText_offsetsCutAtCharacters_data();
    void mappedText_offsetsCutAtCharacters();
    void unencodableIsRefusedAndFileKept();
    void failedWriteKeepsOldFile();
    void writeKeepsPermissions();
    void readOnlyFileRefusedForEveryUser();
    void missingFileMessage();
    void saveOnSmallFileSystem_reasonGivenFileKept_data();
    void saveOnSmallFileSystem_reasonGivenFileKept();
    void saveUnderSizeLimit_processGoesOn();
    void childSavesUnderSizeLimit();
};

void TestTextFile::roundTrip_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<int>("encoding");
    QTest::addColumn<bool>("bom");
    const QByteArray cp932Text("\x93\x8c\x8b\x9e\r\nabc\r\n"); // 東京 / abc
    QTest::newRow("code page 932 stays") << cp932Text << cp932Text << int(TTextEncoding::teCp932) << false;
    QTest::newRow("UTF-8 with mark keeps it")
        << QByteArray("\xEF\xBB\xBF\xE6\x9D\xB1\r\n") << QByteArray("\xEF\xBB\xBF\xE6\x9D\xB1\r\n")
        << int(TTextEncoding::teUtf8) << true;
    // The literal is split after the mark because the letter a is a hex digit and would be read as
    // part of the \xFE escape. The length 8 is given because the text holds NUL bytes, at which a
    // plain C string would end.
    QTest::newRow("UTF-16 LE with mark") << QByteArray("\xFF\xFE"
                                                       "a\0\r\0\n\0",
                                                       8)
                                         << QByteArray("\xFF\xFE"
                                                       "a\0\r\0\n\0",
                                                       8)
                                         << int(TTextEncoding::teUtf16LE) << true;
    // Line breaks are completed in the file's own code units: the 6 bytes read hold a lone 00 0A,
    // and the 8 written hold 00 0D 00 0A.
    QTest::newRow("UTF-16 BE with mark") << QByteArray("\xFE\xFF\0a\0\n", 6) << QByteArray("\xFE\xFF\0a\0\r\0\n", 8)
                                         << int(TTextEncoding::teUtf16BE) << true;
    QTest::newRow("LF only becomes CR LF")
        << QByteArray("a\nb\n") << QByteArray("a\r\nb\r\n") << int(TTextEncoding::teCp932) << false;
    // Writing ends each line with CR LF, the last one too, so a file that lacked the final break
    // grows by two bytes.
    QTest::newRow("no final line break gains one")
        << QByteArray("a\r\nb") << QByteArray("a\r\nb\r\n") << int(TTextEncoding::teCp932) << false;
    QTest::newRow("wave dash and circled one in code page 932")
        << QByteArray("\x81\x60\x87\x40\r\n") << QByteArray("\x81\x60\x87\x40\r\n") << int(TTextEncoding::teCp932)
        << false;
    // An empty file has no lines, so no line break is added to it. With no bytes to judge by, it
    // counts as code page 932.
    QTest::newRow("empty file stays empty") << QByteArray() << QByteArray() << int(TTextEncoding::teCp932) << false;
}

void TestTextFile::roundTrip()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, written);
    QFETCH(int, encoding);
    QFETCH(bool, bom);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file.txt"));
    WriteBytes(path, input);
    // The record carries the encoding and the mark from reading to writing. The write below goes
    // to the same path, so it also has to replace an existing file.
    const TTextFileRec file = ReadTextFile(path);
    QCOMPARE(int(file.Encoding), encoding);
    QCOMPARE(file.HasBom, bom);
    WriteTextFile(path, file);
    QCOMPARE(ReadBytes(path), written);
}

void TestTextFile::splitLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("mixed breaks") << QStringLiteral("a\r\nb\rc\nd") << QStringList{"a", "b", "c", "d"};
    // A break ends a line rather than separating two, which is why there is no empty last entry.
    // It matches writing, where a break follows each line.
    QTest::newRow("final break adds no line") << QStringLiteral("a\n") << QStringList{"a"};
    QTest::newRow("empty lines kept") << QStringLiteral("\n\na") << QStringList{"", "", "a"};
    // The first CR stands alone and ends "a"; the second joins the LF and ends an empty line.
    QTest::newRow("CR CR LF is two breaks") << QStringLiteral("a\r\r\nb") << QStringList{"a", "", "b"};
}

void TestTextFile::splitLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(SplitLines(text), lines);
}

namespace {
// A byte that is no character of code page 932, as its text holds it.
QString byteOf(int b)
{
    // Gives a lone low surrogate, for example U+DC82 for byte 82. Code page 932 has no characters
    // outside the BMP, so real text from it holds no surrogates and the byte can be told apart
    // when encoding.
    return QString(QChar(char16_t(0xDC00 + b)));
}
} // namespace

void TestTextFile::cp932_decodesAsWindows_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // Three pairs become three characters: 81 60 is U+FF5E, 87 40 is U+2460 and FA 40 is U+2170.
    // Encoding must choose these same codes again, as the test also runs backwards.
    QTest::newRow("81 60 is FULLWIDTH TILDE, not the WAVE DASH of strict JIS; NEC and IBM rows")
        << QByteArray("\x81\x60\x87\x40\xFA\x40") << QStringLiteral("\uFF5E\u2460\u2170");
    QTest::newRow("backslash and tilde stay ASCII") << QByteArray("\\~") << QStringLiteral("\\~");
    QTest::newRow("1A, 1C and 7F are themselves (ICU swaps them)")
        << QByteArray("\x1A\x1C\x7F") << QStringLiteral("\u001A\u001C\u007F");
    // Only 80 keeps its own number; the other four go to U+F8F0 to U+F8F3 in the private use area,
    // so all five stay distinct and can be written back.
    QTest::newRow("80, A0, FD, FE, FF as Windows maps them")
        << QByteArray("\x80\xA0\xFD\xFE\xFF") << QStringLiteral("\u0080\uF8F0\uF8F1\uF8F2\uF8F3");
    QTest::newRow("half-width katakana") << QByteArray("\xB1\xDF") << QStringLiteral("\uFF71\uFF9F");
    QTest::newRow("user-defined area F0 40 is private use") << QByteArray("\xF0\x40") << QStringLiteral("\uE000");
    // CR cannot be the second byte of a pair. If the lead byte swallowed it, a line break would be
    // lost and two lines would run together.
    QTest::newRow("a lead byte before CR is that byte alone, CR stays") << QByteArray("\x82\r") << byteOf(0x82) + u'\r';
    QTest::newRow("a lead byte at the end") << QByteArray("a\x82") << u'a' + byteOf(0x82);
    // 40 is the ASCII @. Keeping only the lead as a stray byte leaves the @ readable, so damaged
    // text does not hide the ASCII after it.
    QTest::newRow("an unassigned pair with an ASCII trail: the lead alone, then the ASCII")
        << QByteArray("\x85\x40") << byteOf(0x85) + u'@';
    // Neither byte is ASCII, so both become lone surrogates, U+DCEB and U+DC9F, and encode back to
    // the same two bytes.
    QTest::newRow("an unassigned pair with a high trail: both bytes kept")
        << QByteArray("\xEB\x9F") << byteOf(0xEB) + byteOf(0x9F);
}

void TestTextFile::cp932_decodesAsWindows()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(DecodeCp932(bytes), text);
    // The way back is checked on the same row. A refused text shows up as "(unencodable)" in the
    // failure message instead of being read from an empty optional.
    QCOMPARE(EncodeText(text, TTextEncoding::teCp932).value_or("(unencodable)"), bytes);
}

void TestTextFile::cp932_everyByteAndPairComesBack()
{
    // One line per single byte and per lead/trail pair (every second byte, CR and LF excepted),
    // in a real file read and written back.
    QByteArray bytes;
    const auto addLine = [&bytes](const QByteArray& line) {
        bytes += line;
        bytes += "\r\n";
    };
    // CR and LF are left out because they would be taken as line breaks and rewritten as CR LF.
    // That leaves 254 lines of one byte.
    for (int b = 0; b < 256; ++b) {
        if (b != '\r' && b != '\n') {
            addLine(QByteArray(1, char(b)));
        }
    }
    // Starts at 80, since a byte below that is an ASCII character by itself and was covered above.
    // It runs over bytes that are no lead byte as well, giving 128 times 254 lines, 32512 in all.
    for (int lead = 0x80; lead < 256; ++lead) {
        for (int trail = 0; trail < 256; ++trail) {
            if (trail != '\r' && trail != '\n') {
                addLine(QByteArray(1, char(lead)) + char(trail));
            }
        }
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("every.txt"));
    WriteBytes(path, bytes);
    const TTextFileRec file = ReadTextFile(path);
    // Stray high bytes such as a lone 80 are not valid UTF-8, so the whole file must be taken as
    // code page 932. Otherwise the comparison below would test another decoder.
    QCOMPARE(file.Encoding, TTextEncoding::teCp932);
    WriteTextFile(path, file);
    QCOMPARE(ReadBytes(path), bytes);
}

void TestTextFile::cp932_textEncodesBackExceptDuplicateCodes()
{
    // Without the bytes as read, the text alone gives back every byte but where code page 932 has
    // two codes for one character (NEC and IBM rows): then the code Windows writes.
    int duplicates = 0;
    // Goes through all 65536 pairs, including those that are two single characters or stray bytes.
    for (int lead = 0; lead < 256; ++lead) {
        for (int trail = 0; trail < 256; ++trail) {
            const QByteArray pair = QByteArray(1, char(lead)) + char(trail);
            const QString text = DecodeCp932(pair);
            const std::optional<QByteArray> back = EncodeText(text, TTextEncoding::teCp932);
            // Must come before the optional is read below. Since the text came from decoding, a
            // refusal here would mean that the decoder makes text the encoder cannot take.
            QVERIFY2(back.has_value(), pair.toHex().constData());
            if (*back != pair) {
                // A different result is accepted only if it is another two-byte code of the same
                // text, which the two comparisons below establish.
                ++duplicates;
                QCOMPARE(DecodeCp932(*back), text);
                QCOMPARE(back->size(), 2);
            }
        }
    }
    // NEC row 13 / JIS X 0208, NEC-selected IBM / IBM extensions: the 398 codes Windows reads
    // but never writes.
    qInfo("pairs written with the other code of their character: %d", duplicates);
    // The exact count catches both a character that gains a wrong code and a duplicate that starts
    // to be written differently.
    QCOMPARE(duplicates, 398);
    QCOMPARE(EncodeText(QStringLiteral("\u2252"), TTextEncoding::teCp932).value_or(""), QByteArray("\x81\xE0"));
    QCOMPARE(EncodeText(QStringLiteral("\u2170"), TTextEncoding::teCp932).value_or(""), QByteArray("\xFA\x40"));
    QCOMPARE(EncodeText(QStringLiteral("\uFFE2"), TTextEncoding::teCp932).value_or(""), QByteArray("\x81\xCA"));
    // The wave dash and the yen sign have look-alikes in the code page, U+FF5E and the backslash.
    // The encoder must refuse them rather than put the look-alike in silently.
    QVERIFY(!EncodeText(QStringLiteral("\u301C"), TTextEncoding::teCp932).has_value());
    QVERIFY(!EncodeText(QStringLiteral("\u00A5"), TTextEncoding::teCp932).has_value());
}

void TestTextFile::encodingByBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("encoding");
    QTest::addColumn<bool>("bom");
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<QByteArray>("addedLine"); // how the line 千代田区 is written into it
    const QByteArray utf8Added("\xE5\x8D\x83\xE4\xBB\xA3\xE7\x94\xB0\xE5\x8C\xBA\r\n");
    const QByteArray cp932Added("\x90\xE7\x91\xE3\x93\x63\x8B\xE6\r\n");
    // The length is explicit because of the NUL bytes: four characters and two line break
    // characters at two bytes each make 12.
    const QByteArray utf16LEAdded("\x43\x53\xE3\x4E\x30\x75\x3A\x53\r\0\n\0", 12);
    const QByteArray utf16BEAdded("\x53\x43\x4E\xE3\x75\x30\x53\x3A\0\r\0\n", 12);
    const int cp932 = int(TTextEncoding::teCp932);
    const int utf8 = int(TTextEncoding::teUtf8);
    QTest::newRow("UTF-8 with mark") << QByteArray("\xEF\xBB\xBF<a>\xE6\x9D\xB1</a>\r\n") << utf8 << true
                                     << QStringLiteral("<a>東</a>") << utf8Added;
    // 東京都 in UTF-8 is also valid code page 932 (譚ｱ莠ｬ驛ｽ): the bytes are UTF-8 all the same.
    QTest::newRow("UTF-8 without mark holding 東京都") << QByteArray("<p>\xE6\x9D\xB1\xE4\xBA\xAC\xE9\x83\xBD</p>\r\n")
                                                       << utf8 << false << QStringLiteral("<p>東京都</p>") << utf8Added;
    QTest::newRow("UTF-8 without mark holding 大阪府") << QByteArray("\xE5\xA4\xA7\xE9\x98\xAA\xE5\xBA\x9C\r\n") << utf8
                                                       << false << QStringLiteral("大阪府") << utf8Added;
    // The bytes outrank the declaration: 93 cannot begin a character in UTF-8, so the file is code
    // page 932 whatever its first line says.
    QTest::newRow("code page 932 whose declaration names UTF-8")
        << QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<p>\x93\x8C\x8B\x9E\x93\x73</p>\r\n") << cp932
        << false << QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>") << cp932Added;
    QTest::newRow("code page 932 without declaration") << QByteArray("<p>\x93\x8C\x8B\x9E\x93\x73</p>\r\n") << cp932
                                                       << false << QStringLiteral("<p>東京都</p>") << cp932Added;
    // Pure ASCII reads the same in both encodings, so here the declaration decides. The choice
    // shows only when a line with other characters is added.
    QTest::newRow("ASCII declaring UTF-8")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n") << utf8 << false
        << QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") << utf8Added;
    QTest::newRow("ASCII declaring Shift_JIS")
        << QByteArray("<?xml version='1.0' encoding='Shift_JIS'?>\r\n") << cp932 << false
        << QStringLiteral("<?xml version='1.0' encoding='Shift_JIS'?>") << cp932Added;
    // With neither a mark, nor other bytes, nor a declaration to go by, code page 932 is the
    // fallback.
    QTest::newRow("ASCII without declaration")
        << QByteArray("<p>1</p>\r\n") << cp932 << false << QStringLiteral("<p>1</p>") << cp932Added;
    QTest::newRow("UTF-16LE with mark") << QByteArray("\xFF\xFE<\0p\0>\0\r\0\n\0", 12) << int(TTextEncoding::teUtf16LE)
                                        << true << QStringLiteral("<p>") << utf16LEAdded;
    QTest::newRow("UTF-16BE with mark") << QByteArray("\xFE\xFF\0<\0p\0>\0\r\0\n", 12) << int(TTextEncoding::teUtf16BE)
                                        << true << QStringLiteral("<p>") << utf16BEAdded;
}

void TestTextFile::encodingByBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, encoding);
    QFETCH(bool, bom);
    QFETCH(QString, firstLine);
    QFETCH(QByteArray, addedLine);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Setting.xml"));
    WriteBytes(path, bytes);
    TTextFileRec file = ReadTextFile(path);
    QCOMPARE(int(file.Encoding), encoding);
    QCOMPARE(file.HasBom, bom);
    // value(0) gives an empty string if no line was read, so the test fails with a message instead
    // of reading outside the list.
    QCOMPARE(file.Lines.value(0), firstLine);
    // The first write changes nothing, to show that detection alone leaves the bytes as they were.
    // The same record is then used again for the added line.
    WriteTextFile(path, file);
    QCOMPARE(ReadBytes(path), bytes);
    // A line added is written in the file's one encoding, never in another.
    file.Lines.append(QStringLiteral("千代田区"));
    WriteTextFile(path, file);
    // Each row's bytes end in a line break, so the new line must follow them directly and nothing
    // before it may change.
    QCOMPARE(ReadBytes(path), bytes + addedLine);
}

namespace {
// What writing back does to any bytes: lines split at CR LF, CR or LF, each followed by CR LF.
QByteArray withCrLfLines(const QByteArray& bytes)
{
    QByteArray out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes.at(i) == '\r' || bytes.at(i) == '\n') {
            out += bytes.mid(start, i - start) + "\r\n";
            // A CR LF pair is one break, so its LF is skipped. "a\r\r\nb" gives "a", an empty line
            // and "b", as in splitLines.
            if (bytes.at(i) == '\r' && i + 1 < bytes.size() && bytes.at(i + 1) == '\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    // Only text left after the last break gets a closing CR LF. Input that is empty or already
    // ends in a break gains nothing.
    if (start < bytes.size()) {
        out += bytes.mid(start) + "\r\n";
    }
    return out;
}

// Random bytes, weighted towards what code page 932 and UTF-8 files hold.
QByteArray randomBytes(QRandomGenerator& random, bool lineBreaks)
{
    // The length from the literal itself: it holds a NUL.
    static constexpr char commonBytes[] = "\x81\x82\x83\x88\x93\x9F\xE0\xEA\xED\xFA\xFC\x40\x7E\x7F\x80\xA0\xFD\xFF"
                                          "\xE3\x81\x82<>/=\x1A\x1C\x00 a";
    // Subtracting one drops the terminating NUL but keeps the NUL within the list, which is one of
    // the bytes to be drawn.
    static const QByteArray common(commonBytes, sizeof commonBytes - 1);
    const int length = int(random.bounded(600));
    QByteArray bytes;
    for (int i = 0; i < length; ++i) {
        // Half the bytes come from the list, so lead bytes and trail bytes often meet, and half
        // from the whole range. The list has no CR or LF, so a given byte is a line break with a
        // chance of 1 in 256, about one per piece of average length.
        char c = random.bounded(2) != 0 ? common.at(int(random.bounded(common.size()))) : char(random.bounded(256));
        if (!lineBreaks && (c == '\r' || c == '\n')) {
            c = 'x';
        }
        bytes += c;
    }
    return bytes;
}
} // namespace

void TestTextFile::untouchedArbitraryBytes_comeBackIdentical()
{
    // Each run draws a new seed and logs it. Putting a logged seed here repeats the same rounds.
    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("seed %u", seed);
    QRandomGenerator random(seed);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("any.txt"));
    for (int round = 0; round < 400; ++round) {
        // Half the rounds lines already ending in CR LF (identical bytes expected), half with any
        // line breaks (only the line breaks become CR LF).
        const bool anyBreaks = round % 2 == 1;
        QByteArray bytes;
        if (anyBreaks) {
            bytes = randomBytes(random, true);
        } else {
            // May be 0, which tests the empty file as well.
            const int lines = int(random.bounded(8));
            for (int i = 0; i < lines; ++i) {
                bytes += randomBytes(random, false) + "\r\n";
            }
        }
        // A mark at the start would make the rest UTF-16 or UTF-8 by the mark: tested elsewhere.
        if (bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
            // One ASCII byte in front moves the mark away from the start. It is added before the
            // expected bytes are worked out, so both sides include it.
            bytes.prepend('x');
        }
        WriteBytes(path, bytes);
        WriteTextFile(path, ReadTextFile(path));
        const QByteArray back = ReadBytes(path);
        const QByteArray expected = anyBreaks ? withCrLfLines(bytes) : bytes;
        QVERIFY2(back == expected,
                 qPrintable(QStringLiteral("round %1, seed %2: %3")
                                .arg(round)
                                .arg(seed)
                                .arg(QString::fromLatin1(bytes.toHex(' ')))));
    }
}

void TestTextFile::mappedText_offsetsCutAtCharacters_data()
{
    QTest::addColumn<int>("encoding");
    QTest::newRow("code page 932") << int(TTextEncoding::teCp932);
    QTest::newRow("UTF-8") << int(TTextEncoding::teUtf8);
    QTest::newRow("UTF-16LE") << int(TTextEncoding::teUtf16LE);
    QTest::newRow("UTF-16BE") << int(TTextEncoding::teUtf16BE);
}

void TestTextFile::mappedText_offsetsCutAtCharacters()
{
    // Random bytes (stray bytes and all): the bytes between the offsets of two ASCII characters
    // decode to the text between them, and an edit there leaves every other byte as it was.
    QFETCH(int, encoding);
    const auto textEncoding = TTextEncoding(encoding);
    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("seed %u", seed);
    QRandomGenerator random(seed);
    const QString replacement = QStringLiteral("<x>千代田区</x>");
    // Should the replacement fail to encode, this is empty and the comparison with the edited
    // bytes below fails.
    const QByteArray encodedReplacement = EncodeText(replacement, textEncoding).value_or(QByteArray());
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes = randomBytes(random, true);
        if (textEncoding == TTextEncoding::teUtf8) {
            // Random bytes seldom form valid long sequences, so two are added. The first is four
            // bytes but two UTF-16 units, the second three bytes and one unit, so text positions
            // and byte positions drift apart.
            bytes += "\xF0\x9F\x98\x80\xE5\xA4\xA7"; // a character outside the BMP, one inside
        }
        const TMappedTextRec mapped = DecodeMappedText(bytes, textEncoding);
        // There is one offset per UTF-16 unit plus a closing one equal to the byte count, so a
        // range up to the end of the text needs no special case. In UTF-8, 東a has two units and
        // the offsets 0, 3 and 4.
        QCOMPARE(mapped.Offsets.size(), mapped.Text.size() + 1);
        QCOMPARE(mapped.Offsets.constLast(), bytes.size());
        if (CodeUnitBytes(textEncoding) == 1) {
            QCOMPARE(mapped.Text, DecodeText(bytes, textEncoding));
        }
        // Two cuts before ASCII characters (or at the ends), as the tags of an edit are.
        const auto cut = [&]() {
            qsizetype at = qsizetype(random.bounded(int(mapped.Text.size() + 1)));
            // Walks back to an ASCII character or to the start. Both halves of a surrogate pair
            // are above 80, so a cut cannot fall between them. The end of the text is tested
            // before the character is read, as no character stands there.
            while (at > 0 && at < mapped.Text.size() && mapped.Text.at(at).unicode() >= 0x80) {
                --at;
            }
            return at;
        };
        qsizetype start = cut();
        qsizetype end = cut();
        // The two cuts are drawn independently. Equal ones are allowed and make the edit a pure
        // insertion.
        if (start > end) {
            std::swap(start, end);
        }
        const QByteArray piece = bytes.mid(mapped.Offsets.at(start), mapped.Offsets.at(end) - mapped.Offsets.at(start));
        const QString context = QStringLiteral("round %1, seed %2, [%3, %4): %5")
                                    .arg(round)
                                    .arg(seed)
                                    .arg(start)
                                    .arg(end)
                                    .arg(QString::fromLatin1(bytes.toHex(' ')));
        if (CodeUnitBytes(textEncoding) == 1) {
            // Decoding the piece alone must agree with decoding the whole: nothing before the cut
            // may influence what the bytes after it mean.
            QVERIFY2(DecodeText(piece, textEncoding) == mapped.Text.mid(start, end - start), qPrintable(context));
        }
        const std::optional<QByteArray> edited =
            EditMappedBytes(bytes, mapped, {{start, end, replacement}}, textEncoding);
        // The left side is an optional, so a refused edit also compares unequal and fails here
        // with the round and seed.
        QVERIFY2(edited
                     == bytes.left(mapped.Offsets.at(start)) + encodedReplacement + bytes.mid(mapped.Offsets.at(end)),
                 qPrintable(context));
    }
}

void TestTextFile::unencodableIsRefusedAndFileKept()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file.txt"));
    const QByteArray original("\x93\x8c\x8b\x9e\r\n");
    WriteBytes(path, original);
    TTextFileRec file = ReadTextFile(path);
    file.Lines.append(QStringLiteral("\u301C")); // WAVE DASH: not in code page 932
    try {
        WriteTextFile(path, file);
        // Reached only when the write raised nothing. Without it, a character lost in silence
        // would pass this part of the test.
        QFAIL("no error raised");
    } catch (const EPelmorError& e) {
        QVERIFY2(e.Message().contains(path), qPrintable(e.Message()));
        QVERIFY2(e.Message().contains(QStringLiteral("\u301C")), qPrintable(e.Message()));
    }
    QCOMPARE(ReadBytes(path), original);
    // The folder must hold just the one file, so a refused save may not leave a temporary file
    // beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("file.txt")});
}

void TestTextFile::failedWriteKeepsOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file.txt"));
    const QByteArray original("old content\r\n");
    WriteBytes(path, original);
    TTextFileRec file;
    // 20000 lines of 26 characters and a CR LF are at least 560000 bytes, far past the limit of
    // 4096 set below.
    file.Lines = QStringList(20000, QStringLiteral("a long line of new content"));
    QString message;
    {
        // The limit covers the whole process, so it is confined to this block. The message is
        // carried out and compared after the limit is lifted, when test output can be written
        // freely again. If nothing was raised, the message stays empty and the comparison fails.
        const TFileSizeLimit limit(4096);
        try {
            WriteTextFile(path, file);
        } catch (const EPelmorError& e) {
            message = e.Message();
        }
    }
    QCOMPARE(message, QStringLiteral("ファイル \"%1\" を作成できません。ファイルの大きさの上限を超えます。").arg(path));
    QCOMPARE(ReadBytes(path), original);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("file.txt")});
}

void TestTextFile::writeKeepsPermissions()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file.txt"));
    WriteBytes(path, QByteArray("x\r\n"));
    // Group read without any right for others is set explicitly, so that a file made anew with
    // default rights would be likely to differ.
    const auto perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    QVERIFY(QFile::setPermissions(path, perms));
    WriteTextFile(path, ReadTextFile(path));
    // The mask drops the bits for the current user, which Qt reports in addition to those of the
    // owner. Here they would add 0x0600 to the 0x6040 that was set.
    QCOMPARE(QFile::permissions(path) & 0x7077, perms); // owner, group, others
}

void TestTextFile::readOnlyFileRefusedForEveryUser()
{
    // A file without write permission, also for root (as CI runs), whom the system lets write.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("CurrentPlace.ini"));
    WriteBytes(path, QByteArray("[a]\r\n"));
    // Comes after the content is written, since an ordinary user could not write it afterwards.
    // Read permission stays, so ReadTextFile still works and only the save is refused.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    TTextFileRec file = ReadTextFile(path);
    file.Lines.append(QStringLiteral("b=1"));
    try {
        WriteTextFile(path, file);
        QFAIL("no error raised");
    } catch (const EPelmorError& e) {
        QCOMPARE(e.Message(),
                 QStringLiteral("ファイル \"%1\" に書き込めません。読み取り専用のファイルか、書き込む許可がありません。"
                                "ファイルの読み取り専用を外すか、書き込む許可を与えてから、もう一度お試しください。")
                     .arg(path));
    }
    QCOMPARE(ReadBytes(path), QByteArray("[a]\r\n"));
}

void TestTextFile::missingFileMessage()
{
    const QString path = QStringLiteral("/nonexistent/folder/Setting.xml");
    try {
        ReadTextFile(path);
        QFAIL("no error raised");
    } catch (const EPelmorError& e) {
        // Only the beginning is compared; what follows the path and the fixed words is left open.
        QVERIFY2(e.Message().startsWith(QStringLiteral("ファイル %1 は開けません。 ").arg(path)),
                 qPrintable(e.Message()));
    }
}

void TestTextFile::saveOnSmallFileSystem_reasonGivenFileKept_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("reason");
    QTest::newRow("full") << false << QStringLiteral("ディスクの空き容量が足りません。");
    QTest::newRow("mounted read-only") << true << QStringLiteral("読み取り専用のドライブです。");
}

void TestTextFile::saveOnSmallFileSystem_reasonGivenFileKept()
{
    QFETCH(bool, readOnly);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    // Declared after dir, so it is destroyed first, before the temporary folder is removed.
    const TSmallFileSystem fileSystem(dir.path());
    if (!fileSystem.Mounted()) {
        QSKIP(qPrintable(fileSystem.SkipReason()));
    }
    const QString path = dir.filePath(QStringLiteral("Setting.xml"));
    const QByteArray original("<lon>1</lon>\r\n");
    // The original must be in place before the file system is made read-only or filled, as neither
    // state would reliably let it be written.
    WriteBytes(path, original);
    if (readOnly) {
        QVERIFY(fileSystem.MakeReadOnly());
    } else {
        QVERIFY(TSmallFileSystem::Fill(dir.filePath(QStringLiteral("filler"))));
    }
    TTextFileRec file = ReadTextFile(path);
    // 200 lines of 16 characters and a CR LF make 3600 bytes against 14 in the original, so the
    // save needs more room than the old file takes.
    file.Lines = QStringList(200, QStringLiteral("<lon>139.7</lon>"));
    QString message;
    try {
        WriteTextFile(path, file);
    } catch (const EPelmorError& e) {
        message = e.Message();
    }
    QCOMPARE(message, QStringLiteral("ファイル \"%1\" を作成できません。%2").arg(path, reason));
    QCOMPARE(ReadBytes(path), original);
    // The filler may be in the folder too, so the list cannot be compared as a whole. Instead, no
    // name may begin like a temporary file made from the target's name.
    QVERIFY(!QDir(dir.path()).entryList(QDir::Files).join(u' ').contains(QStringLiteral("Setting.xml.")));
}

// The child: the file size limit set, its signal left as the system has it by default (which ends
// the process), one save past the limit and one within it.
void TestTextFile::childSavesUnderSizeLimit()
{
    // The variable is set only by the parent test. It names the folder to save in and also marks
    // this process as the child.
    const QString folder = qEnvironmentVariable("PELMOR_SIZE_LIMIT_CHILD");
    if (folder.isEmpty()) {
        QSKIP("runs only as the child process of saveUnderSizeLimit_processGoesOn");
    }
    // Set explicitly because an ignored signal stays ignored in a program started by another. The
    // test counts only if the signal would really end the process.
    std::signal(SIGXFSZ, SIG_DFL);
    rlimit limit{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &limit), 0);
    limit.rlim_cur = 4096;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
    TTextFileRec large;
    // 2000 lines of 25 characters and a CR LF are at least 54000 bytes, well over the 4096
    // allowed.
    large.Lines = QStringList(2000, QStringLiteral("a line of the new content"));
    try {
        WriteTextFile(folder + QStringLiteral("/large.txt"), large);
        std::printf("saved\n");
    } catch (const EPelmorError& e) {
        // The outcome is printed rather than checked, because the parent judges it from this
        // output.
        std::printf("message: %s\n", e.Message().toUtf8().constData());
    }
    TTextFileRec small;
    small.Lines = QStringList{QStringLiteral("small")};
    // Shows that a save within the limit still works after one that failed.
    WriteTextFile(folder + QStringLiteral("/small.txt"), small);
    std::printf("went on\n");
    std::fflush(stdout);
}

void TestTextFile::saveUnderSizeLimit_processGoesOn()
{
    QTemporaryDir dir;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PELMOR_SIZE_LIMIT_CHILD"), dir.path());
    child.setProcessEnvironment(environment);
    // Starts this same test program again with the slot's name as its argument, so that the child
    // runs that one function.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("childSavesUnderSizeLimit")});
    QVERIFY(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    // A child ended by the signal would show up here as a crash. The exit code alone is not enough
    // either: a skipped child also returns 0, so its printed lines are checked below.
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    const QString path = dir.filePath(QStringLiteral("large.txt"));
    QVERIFY2(output.contains(
                 QStringLiteral("message: ファイル \"%1\" を作成できません。ファイルの大きさの上限を超えます。\n")
                     .arg(path)),
             qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("went on\n")), qPrintable(output));
    // The file did not exist before the failed save, so no partial one may remain.
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(ReadBytes(dir.filePath(QStringLiteral("small.txt"))), QByteArray("small\r\n"));
}

// Creates a QCoreApplication without a GUI, which applicationFilePath above depends on. The moc
// file is included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestTextFile)
#include "TestTextFile.moc"
