#include "common/PelmorError.h"
#include "common/TextFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/resource.h>

namespace {
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Makes every write past the given size fail, as a full disk would, for the life of the object.
class TFileSizeLimit
{
public:
    explicit TFileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &FOld);
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = FOld;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldHandler);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    rlimit FOld{};
    void (*FOldHandler)(int) = nullptr;
};
} // namespace

class TestTextFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void splitLines_data();
    void splitLines();
    void cp932IsWindowsCodePage();
    void utf8WithoutMarkDetection_data();
    void utf8WithoutMarkDetection();
    void unencodableIsRefusedAndFileKept();
    void failedWriteKeepsOldFile();
    void writeKeepsPermissions();
    void missingFileMessage();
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
    QTest::newRow("UTF-16 LE with mark") << QByteArray("\xFF\xFE" "a\0\r\0\n\0", 8)
                                         << QByteArray("\xFF\xFE" "a\0\r\0\n\0", 8) << int(TTextEncoding::teUtf16LE)
                                         << true;
    QTest::newRow("UTF-16 BE with mark") << QByteArray("\xFE\xFF\0a\0\n", 6) << QByteArray("\xFE\xFF\0a\0\r\0\n", 8)
                                         << int(TTextEncoding::teUtf16BE) << true;
    QTest::newRow("LF only becomes CR LF") << QByteArray("a\nb\n") << QByteArray("a\r\nb\r\n")
                                           << int(TTextEncoding::teCp932) << false;
    QTest::newRow("no final line break gains one") << QByteArray("a\r\nb") << QByteArray("a\r\nb\r\n")
                                                   << int(TTextEncoding::teCp932) << false;
    QTest::newRow("wave dash and circled one in code page 932")
        << QByteArray("\x81\x60\x87\x40\r\n") << QByteArray("\x81\x60\x87\x40\r\n") << int(TTextEncoding::teCp932)
        << false;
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
    writeBytes(path, input);
    const TTextFileRec file = ReadTextFile(path);
    QCOMPARE(int(file.Encoding), encoding);
    QCOMPARE(file.HasBom, bom);
    WriteTextFile(path, file);
    QCOMPARE(readBytes(path), written);
}

void TestTextFile::splitLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("mixed breaks") << QStringLiteral("a\r\nb\rc\nd") << QStringList{"a", "b", "c", "d"};
    QTest::newRow("final break adds no line") << QStringLiteral("a\n") << QStringList{"a"};
    QTest::newRow("empty lines kept") << QStringLiteral("\n\na") << QStringList{"", "", "a"};
    QTest::newRow("CR CR LF is two breaks") << QStringLiteral("a\r\r\nb") << QStringList{"a", "", "b"};
}

void TestTextFile::splitLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(SplitLines(text), lines);
}

void TestTextFile::cp932IsWindowsCodePage()
{
    // 81 60 is FULLWIDTH TILDE in Windows code page 932, not the WAVE DASH of strict JIS.
    QCOMPARE(DecodeCp932(QByteArray("\x81\x60\x87\x40\xFA\x40")), QStringLiteral("\uFF5E\u2460\u2170"));
    QCOMPARE(DecodeCp932(QByteArray("\\~")), QStringLiteral("\\~"));
}

void TestTextFile::utf8WithoutMarkDetection_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("encoding");
    QTest::newRow("declaration names UTF-8")
        << QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<a/>\r\n") << int(TTextEncoding::teUtf8);
    QTest::newRow("valid UTF-8, invalid code page 932") << QByteArray("\xE8\xA8\xAD\xE5\xAE\x9A\r\n") // 設定
                                                        << int(TTextEncoding::teUtf8);
    QTest::newRow("valid code page 932") << QByteArray("\x93\x8c\x8b\x9e\r\n") << int(TTextEncoding::teCp932);
    QTest::newRow("plain ASCII stays code page 932") << QByteArray("<a>1</a>\r\n") << int(TTextEncoding::teCp932);
}

void TestTextFile::utf8WithoutMarkDetection()
{
    QFETCH(QByteArray, input);
    QFETCH(int, encoding);
    const TTextFileRec file = DecodeTextFile(input, TUtf8Detection::udAlsoWithoutMark);
    QCOMPARE(int(file.Encoding), encoding);
    QVERIFY(!file.HasBom);
    QCOMPARE(EncodeTextFile(file), input);
    QCOMPARE(int(DecodeTextFile(input).Encoding), int(TTextEncoding::teCp932));
}

void TestTextFile::unencodableIsRefusedAndFileKept()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file.txt"));
    const QByteArray original("\x93\x8c\x8b\x9e\r\n");
    writeBytes(path, original);
    TTextFileRec file = ReadTextFile(path);
    file.Lines.append(QStringLiteral("\u301C")); // WAVE DASH: not in code page 932
    try {
        WriteTextFile(path, file);
        QFAIL("no error raised");
    } catch (const EPelmorError& e) {
        QVERIFY2(e.Message().contains(path), qPrintable(e.Message()));
        QVERIFY2(e.Message().contains(QStringLiteral("\u301C")), qPrintable(e.Message()));
    }
    QCOMPARE(readBytes(path), original);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("file.txt")});
}

void TestTextFile::failedWriteKeepsOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file.txt"));
    const QByteArray original("old content\r\n");
    writeBytes(path, original);
    TTextFileRec file;
    file.Lines = QStringList(20000, QStringLiteral("a long line of new content"));
    {
        const TFileSizeLimit limit(4096);
        QVERIFY_THROWS_EXCEPTION(EPelmorError, WriteTextFile(path, file));
    }
    QCOMPARE(readBytes(path), original);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("file.txt")});
}

void TestTextFile::writeKeepsPermissions()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file.txt"));
    writeBytes(path, QByteArray("x\r\n"));
    const auto perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    QVERIFY(QFile::setPermissions(path, perms));
    WriteTextFile(path, ReadTextFile(path));
    QCOMPARE(QFile::permissions(path) & 0x7077, perms); // owner, group, others
}

void TestTextFile::missingFileMessage()
{
    const QString path = QStringLiteral("/nonexistent/folder/Setting.xml");
    try {
        ReadTextFile(path);
        QFAIL("no error raised");
    } catch (const EPelmorError& e) {
        QVERIFY2(e.Message().startsWith(QStringLiteral("ファイル %1 は開けません。 ").arg(path)), qPrintable(e.Message()));
    }
}

QTEST_GUILESS_MAIN(TestTextFile)
#include "TestTextFile.moc"
