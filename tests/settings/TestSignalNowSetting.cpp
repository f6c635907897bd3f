/*
 * Checks that WriteSettingFile puts new values into a client's settings file and leaves the other
 * bytes alone, or refuses and leaves the file as it was. Most tests follow one path: putSetting
 * stores bytes in an application data folder made for that test, WriteSettingFile edits them, and
 * readSetting fetches the result for a byte-for-byte comparison. Refusals arrive as EPelmorError,
 * while notices about values left out go through the message handler into FMessages. Smaller tests
 * call FindElementLine, ReplaceElementLine, GetSettingFilePath and ConvertToTokyoDatum directly.
 * The last ones set file size limits, permissions and owners to see how the file is replaced.
 */
#include "common/Messages.h"
#include "common/NumberFormat.h"
#include "common/PelmorError.h"
#include "settings/SignalNowSetting.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/ClientSettingFile.h"
#include "tests/support/Cp932.h"
#include "tests/support/TestAppData.h"

namespace {
// The text is measured as a C string, so it ends at the first NUL. A row that needs a NUL among
// its bytes has to build its QByteArray with a length.
QByteArray utf8(const char* text)
{
    return QByteArray(text);
}

const QByteArray utf8Bom("\xEF\xBB\xBF", 3);

// Writes the mark in the chosen byte order and then each code unit in the same order: 千 (U+5343)
// becomes 43 53 in little-endian and 53 43 in big-endian.
QByteArray utf16(const QString& text, bool littleEndian)
{
    QByteArray bytes = littleEndian ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
    for (const QChar c : text) {
        const char low = char(c.unicode() & 0xFF);
        const char high = char(c.unicode() >> 8);
        bytes.append(littleEndian ? low : high);
        bytes.append(littleEndian ? high : low);
    }
    return bytes;
}

// The designed Express settings file: CR LF line ends, each element on a line of its own after
// two spaces.
QByteArray plainSetting()
{
    return TClientSettingFile()
        .Lon(QStringLiteral("135.5"))
        .Lat(QStringLiteral("34.6"))
        .AreaCode(QStringLiteral("100"))
        .Amp(QStringLiteral("1.1"))
        .Pref(QStringLiteral("old pref"))
        .City(QStringLiteral("old city"))
        .Declaration(QStringLiteral("<?xml version=\"1.0\"?>"))
        .Utf8();
}

// Must agree with plainSetting in layout and declaration, since the two are compared byte for
// byte. The longitude and latitude are fixed at 139.7 and 35.7, the values the tests pass to
// WriteSettingFile, so only the other four vary by row.
QByteArray expectedPlain(const char* areaCode, const char* amp, const char* pref, const char* city)
{
    return TClientSettingFile()
        .Lon(QStringLiteral("139.7"))
        .Lat(QStringLiteral("35.7"))
        .AreaCode(QString::fromUtf8(areaCode))
        .Amp(QString::fromUtf8(amp))
        .Pref(QString::fromUtf8(pref))
        .City(QString::fromUtf8(city))
        .Declaration(QStringLiteral("<?xml version=\"1.0\"?>"))
        .Utf8();
}

// Used both to pick elements in readAsXml and to walk the values in writeSettingFile. A name left
// out here would drop out of the read-back check without any failure.
const QStringList placeNames{QStringLiteral("lon"),
                             QStringLiteral("lat"),
                             QStringLiteral("areaCode"),
                             QStringLiteral("amp"),
                             QStringLiteral("pref"),
                             QStringLiteral("city")};

// The text of the root's own child of each of the six names (the first one) as an XML reader reads
// the file's bytes (by its mark and declaration, as the client does); none when the bytes are not
// well-formed XML.
std::optional<QHash<QString, QString>> readAsXml(const QByteArray& bytes)
{
    // The reader is given raw bytes, not a decoded string, so that it has to work out the encoding
    // by itself. A new value written in an encoding other than the one the file is read in would
    // then show up as wrong text.
    QXmlStreamReader reader(bytes);
    QHash<QString, QString> values;
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement) {
            // Taken off before the start-element check, so that siblings are counted at the same
            // level: the root is 1 and its children are 2, whatever came before them.
            --depth;
        }
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const QString name = reader.qualifiedName().toString();
            // The depth limit passes over elements nested deeper, such as the lon inside old, and
            // the check for a stored value keeps the first of two elements with one name.
            if (depth <= 2 && placeNames.contains(name) && !values.contains(name)) {
                --depth; // readElementText reads to its end tag
                // Text of child elements is included because by default readElementText reports an
                // error on a child element, which would make a well-formed file look broken here.
                values.insert(name, reader.readElementText(QXmlStreamReader::IncludeChildElements));
            }
        }
    }
    // The loop also ends when the reader meets an error, so reaching the end proves nothing by
    // itself. Values gathered before the error are thrown away.
    if (reader.hasError()) {
        return std::nullopt;
    }
    return values;
}

} // namespace

Q_DECLARE_METATYPE(TAppType)

class TestSignalNowSetting : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs init before and cleanup after each test function, and for a function with a
    // _data slot around each of its rows. No row therefore sees a file or message left by another.
    void init();
    void cleanup();
    void findElementLine_data();
    void findElementLine();
    void replaceElementLine_data();
    void replaceElementLine();
    void writeSettingFile_data();
    void writeSettingFile();
    void refused_fileUntouched_data();
    void refused_fileUntouched();
    void editionFolders();
    void convertToTokyoDatum_data();
    void convertToTokyoDatum();
    void missingFile_raisesOpenMessage();
    void lineBreakInValue_refusedFileUntouched_data();
    void lineBreakInValue_refusedFileUntouched();
    void unencodableValue_refusedFileUntouched_data();
    void unencodableValue_refusedFileUntouched();
    void unencodableCharacter_namedWhole_data();
    void unencodableCharacter_namedWhole();
    void failedWritePartWay_leavesOriginal();
    void readOnlyFile_refusedForEveryUser();
    void rewrite_keepsModeAndOwner_data();
    void rewrite_keepsModeAndOwner();

private:
    QString settingPath(TAppType appType) const { return GetSettingFilePath(appType); }
    // A QVERIFY or QCOMPARE that fails inside this helper returns from the helper alone. The
    // calling test goes on, with its failure already recorded.
    void putSetting(TAppType appType, const QByteArray& bytes) const;
    QByteArray readSetting(TAppType appType) const;

    // Owns the application data folder of the running test. Paths from GetSettingFilePath lie
    // beneath its Path(), so it has to exist before a path is asked for.
    std::unique_ptr<TTestAppData> FAppData;
    QStringList FMessages; // shown with ShowMessage
    // The handler that was set before init, kept so that cleanup can put it back.
    TMessageHandler FOldHandler;
};

void TestSignalNowSetting::init()
{
    FAppData = std::make_unique<TTestAppData>();
    FMessages.clear();
    // The handler refers to this object, so it may stay set only while the object lives; cleanup
    // takes it out again.
    FOldHandler = SetMessageHandler([this](const QString& text) {
        FMessages.append(text);
    });
}

void TestSignalNowSetting::cleanup()
{
    // Put back before the folder goes, so that a message shown while the folder is taken down
    // would not end up in this test's list.
    SetMessageHandler(FOldHandler);
    FAppData.reset();
}

void TestSignalNowSetting::putSetting(TAppType appType, const QByteArray& bytes) const
{
    const QString path = settingPath(appType);
    // The edition's folder does not exist in a new application data folder, and opening a file for
    // writing does not create it.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    // The file object closes at the end of the function, which flushes its buffer. The bytes are
    // therefore on disk before the caller runs WriteSettingFile.
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(out.write(bytes), bytes.size());
}

QByteArray TestSignalNowSetting::readSetting(TAppType appType) const
{
    QFile in(settingPath(appType));
    if (!in.open(QIODevice::ReadOnly)) {
        // A file that cannot be opened gives the same empty result as an empty file. Tests about a
        // file that must not exist ask QFileInfo::exists instead.
        return {};
    }
    return in.readAll();
}

void TestSignalNowSetting::findElementLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("expected");
    const QString text = QStringLiteral("<setting>\n"
                                        "  <!-- <lat>0</lat> -->\n"
                                        "  <latitude>1</latitude>\n"
                                        "  <![CDATA[<lat>2</lat>]]><?pi <lat>?>\n"
                                        "  <lat\n"
                                        "    >3</lat>\n"
                                        "  <Lon>4</Lon>\n"
                                        "</setting>");
    QTest::newRow("the element, not a comment, a longer name, CDATA or an instruction") << text << "lat" << 4;
    QTest::newRow("an element of a longer name is found by its own name") << text << "latitude" << 2;
    QTest::newRow("case-sensitive: <Lon> is not lon") << text << "lon" << -1;
    QTest::newRow("empty name finds nothing") << text << "" << -1;
    QTest::newRow("empty text finds nothing") << QString() << "lat" << -1;
    // The open comment could reach to the end of the text, so the <lat> after it may be part of
    // it. The answer is -1, the same as for no element at all.
    QTest::newRow("after a comment that is not closed: not told apart")
        << QStringLiteral("<s>\n<!-- x\n<lat>1</lat>") << "lat" << -1;
}

void TestSignalNowSetting::findElementLine()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(int, expected);
    QCOMPARE(FindElementLine(text, name), expected);
}

// Each row is edited with the value a&b, so the expected text shows the escape as well as the
// tags. A row that is not replaced expects its text back unchanged.
void TestSignalNowSetting::replaceElementLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("after");
    const int replaced = int(TElementEdit::eeReplaced);
    QTest::newRow("alone: only the content") << "\t<amp>1</amp> " << replaced << "\t<amp>a&amp;b</amp> ";
    QTest::newRow("among others") << "<x/><amp>1</amp><y/>" << replaced << "<x/><amp>a&amp;b</amp><y/>";
    // An empty-element tag has no room for content, so it is opened into a start and end tag. The
    // blank before the slash goes with it.
    QTest::newRow("empty-element tag") << "<x/><amp />" << replaced << "<x/><amp>a&amp;b</amp>";
    // The nil attribute has to go once the element holds a value. The blank before it goes too,
    // and so do the blanks before the slash, while the two blanks in front of unit stay.
    QTest::newRow("nil, with another attribute kept")
        << "<amp  unit=\"x\" xsi:nil=\"true\"  />" << replaced << "<amp  unit=\"x\">a&amp;b</amp>";
    // With no blank after the nil attribute, taking out the attribute together with the blank
    // before it would join the rest to the name as <ampunit="x">. One blank therefore remains.
    QTest::newRow("nil with an attribute right after it (no blank): the attribute stays apart from the name")
        << "<amp xsi:nil=\"true\"unit=\"x\" />" << replaced << "<amp unit=\"x\">a&amp;b</amp>";
    QTest::newRow("nil with a valueless attribute right after it")
        << "<amp xsi:nil=\"true\"unit/>" << replaced << "<amp unit>a&amp;b</amp>";
    QTest::newRow("nil in a start tag with an end tag")
        << "<amp xsi:nil='true'></amp>" << replaced << "<amp>a&amp;b</amp>";
    // The comment and the CDATA section count as content and are replaced with it. The end tag
    // keeps its blank, </amp >, because only what lies between the tags changes.
    QTest::newRow("over lines, with a comment and CDATA in it")
        << "<amp>\r\n 1<!-- c --><![CDATA[2]]>\r\n</amp >" << replaced << "<amp>a&amp;b</amp >";
    // The search for </amp> meets </s> first, so where the content ends is not known and nothing
    // is edited.
    QTest::newRow("end tag missing") << "<amp>1\n</s>" << int(TElementEdit::eeUnclear) << "<amp>1\n</s>";
    // Replacing the content would delete the inner element, so the result is unclear rather than
    // replaced.
    QTest::newRow("holds another element")
        << "<amp><v>1</v></amp>" << int(TElementEdit::eeUnclear) << "<amp><v>1</v></amp>";
    // A missing element is told apart from an unclear one: ampx is a longer name and the other amp
    // lies in a comment, so there is no element to be in doubt about.
    QTest::newRow("missing") << "<ampx>1</ampx><!-- <amp>1</amp> -->" << int(TElementEdit::eeMissing)
                             << "<ampx>1</ampx><!-- <amp>1</amp> -->";
}

void TestSignalNowSetting::replaceElementLine()
{
    QFETCH(QString, text);
    QFETCH(int, result);
    QFETCH(QString, after);
    // The text is edited in place and the return value says only how it went, which is why both
    // are compared.
    QCOMPARE(int(ReplaceElementLine(text, QStringLiteral("amp"), QStringLiteral("a&b"))), result);
    QCOMPARE(text, after);
}

// Rows give the file before, three of the values and the file after; lon, lat and amp are the same
// for each row. An empty areaCode is written as an empty element, while an empty pref or city
// leaves the old value in place. Of the six elements, lon and lat must be there; the others can be
// missing, and the rest is still written.
void TestSignalNowSetting::writeSettingFile_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("areaCode");
    QTest::addColumn<QString>("pref");
    QTest::addColumn<QString>("city");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("told"); // the one message, "%1" the file; empty: none

    // The four elements always written, on one line, before and after.
    const QByteArray place("<lon>1</lon><lat>2</lat><areaCode>3</areaCode><amp>4</amp>\r\n");
    // What place becomes when the row gives no areaCode: the 3 is cleared, not kept. Rows that
    // pass an areaCode have to spell the line out instead.
    const QByteArray placeAfter("<lon>139.7</lon><lat>35.7</lat><areaCode></areaCode><amp>1.23</amp>\r\n");
    // Rows fill this with "%1" itself as the first argument, so the file's place stays open until
    // the test knows the path. Both arguments go in with one call of arg, which does not replace
    // markers inside the text it has just inserted.
    const QString lacks = QStringLiteral(
        "ファイル \"%1\" に %2 の要素がないため、その値は書き込みませんでした。ほかの値は書き込みました。");
    // Binds the prefix xsi. Without it a reader that handles namespaces rejects xsi:nil as an
    // undeclared prefix, and the row would no longer be checked as XML.
    const QByteArray xsi("xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"");

    // Lines: only the elements' contents change; indentation and line ends are the client's.
    QTest::newRow("the designed file (CR LF, two spaces): as before")
        << plainSetting() << "351"
        << "pref"
        << "city" << expectedPlain("351", "1.23", "pref", "city") << QString();
    // Here amp stands before areaCode, unlike in the designed file, so each value has to find its
    // element by name and not by position.
    QTest::newRow("tabs, four spaces and blanks after an element: kept")
        << utf8("<s>\r\n\t<lon>1</lon>\r\n    <lat>2</lat>  \r\n\t\t<amp>3</amp>\t\r\n "
                "<areaCode>x</areaCode>\r\n</s>\r\n")
        << "351"
        << ""
        << ""
        << utf8("<s>\r\n\t<lon>139.7</lon>\r\n    <lat>35.7</lat>  \r\n\t\t<amp>1.23</amp>\t\r\n "
                "<areaCode>351</areaCode>\r\n</s>\r\n")
        << QString();
    // areaCode and amp share a line and are empty-element tags, so the second edit has to allow
    // for the first having made the line longer. No line end may be added after </s>.
    QTest::newRow("LF line ends and none at the end: kept")
        << utf8("<s>\n  <lon>1</lon>\n  <lat>2</lat>\n  <areaCode/><amp/>\n</s>") << "351"
        << ""
        << "" << utf8("<s>\n  <lon>139.7</lon>\n  <lat>35.7</lat>\n  <areaCode>351</areaCode><amp>1.23</amp>\n</s>")
        << QString();
    // The literal is split before the 1 because a hex escape takes in every hex digit that
    // follows: written in one piece, \xBF1 would be a single escape.
    QTest::newRow("U+FEFF inside a value (UTF-8, mark and none) goes with the old value")
        << utf8("<s>\r\n<lon>\xEF\xBB\xBF"
                "1</lon><lat>2\xEF\xBB\xBF</lat><areaCode/><amp/>\r\n</s>\r\n")
        << "351"
        << ""
        << "" << utf8("<s>\r\n<lon>139.7</lon><lat>35.7</lat><areaCode>351</areaCode><amp>1.23</amp>\r\n</s>\r\n")
        << QString();
    QTest::newRow("U+FEFF at the start of the body after the mark stays: it is no second mark")
        << utf8Bom + utf8("\xEF\xBB\xBF<s><lon>1</lon><lat>2</lat><areaCode/><amp/></s>") << "351"
        << ""
        << ""
        << utf8Bom + utf8("\xEF\xBB\xBF<s><lon>139.7</lon><lat>35.7</lat><areaCode>351</areaCode><amp>1.23</amp></s>")
        << QString();
    // A CR by itself must count as a line end and come back as one, not as CR LF or LF.
    QTest::newRow("CR line ends: kept") << utf8("<s>\r<lon>1</lon>\r<lat>2</lat><areaCode/><amp/>\r</s>\r") << "351"
                                        << ""
                                        << ""
                                        << utf8("<s>\r<lon>139.7</lon>\r<lat>35.7</lat><areaCode>351</areaCode>"
                                                "<amp>1.23</amp>\r</s>\r")
                                        << QString();
    // Six elements are replaced on one line, most of them by longer text, so a position found
    // before one edit is no longer right after it.
    QTest::newRow("declaration, root and every element on one line")
        << utf8("<?xml version=\"1.0\"?><setting><lon>1</lon><lat>2</lat><areaCode>3</areaCode><amp>4</amp>"
                "<pref>p</pref><city>c</city><other>x</other></setting>")
        << "351"
        << "東京都"
        << "千代田区"
        << utf8("<?xml version=\"1.0\"?><setting><lon>139.7</lon><lat>35.7</lat><areaCode>351</areaCode>"
                "<amp>1.23</amp><pref>東京都</pref><city>千代田区</city><other>x</other></setting>")
        << QString();

    // Only the real elements.
    QTest::newRow("a commented-out element above the real one: the comment stays")
        << utf8("<s>\r\n  <!-- 旧設定 <lon>135.5</lon> -->\r\n  <lon>1</lon>\r\n  <lat>2</lat>\r\n"
                "  <areaCode>3</areaCode>\r\n  <amp>4</amp>\r\n</s>\r\n")
        << "351"
        << ""
        << ""
        << utf8("<s>\r\n  <!-- 旧設定 <lon>135.5</lon> -->\r\n  <lon>139.7</lon>\r\n  <lat>35.7</lat>\r\n"
                "  <areaCode>351</areaCode>\r\n  <amp>1.23</amp>\r\n</s>\r\n")
        << QString();
    // The DOCTYPE holds its <lat> inside a quoted entity value between square brackets, so a skip
    // that stopped at the first > would come out in the middle of it.
    QTest::newRow("tags in CDATA, a processing instruction and the DOCTYPE are no elements")
        << utf8("<!DOCTYPE s [\r\n  <!ENTITY old \"<lat>0</lat>\">\r\n]>\r\n<s><![CDATA[<lon>0</lon>]]>"
                "<?note <amp>0</amp>?>\r\n<lon>1</lon><lat>2</lat><areaCode>3</areaCode><amp>4</amp></s>\r\n")
        << "351"
        << ""
        << ""
        << utf8("<!DOCTYPE s [\r\n  <!ENTITY old \"<lat>0</lat>\">\r\n]>\r\n<s><![CDATA[<lon>0</lon>]]>"
                "<?note <amp>0</amp>?>\r\n<lon>139.7</lon><lat>35.7</lat><areaCode>351</areaCode><amp>1.23</amp>"
                "</s>\r\n")
        << QString();
    // The prefixed lon is passed over because a plain one follows. With a prefixed lon alone the
    // write is refused, as a row of refused_fileUntouched_data shows.
    QTest::newRow("latitude above lat and a prefixed lon are other elements")
        << utf8("<s xmlns:x=\"urn:x\"><latitude>9</latitude><x:lon>8</x:lon>\r\n<lon>1</lon>\r\n<lat>2</lat>\r\n"
                "<areaCode/><amp/></s>\r\n")
        << ""
        << ""
        << ""
        << utf8("<s xmlns:x=\"urn:x\"><latitude>9</latitude><x:lon>8</x:lon>\r\n<lon>139.7</lon>\r\n"
                "<lat>35.7</lat>\r\n<areaCode></areaCode><amp>1.23</amp></s>\r\n")
        << QString();
    // The nested pair comes first, so taking the first match by name would write into old. With no
    // lon directly under the root, the write is refused instead.
    QTest::newRow("lon and lat inside a nested element before the root's own: only the root's own edited")
        << utf8("<s>\r\n  <old>\r\n    <lon>9</lon>\r\n    <lat>9</lat>\r\n  </old>\r\n") + place + utf8("</s>\r\n")
        << ""
        << ""
        << ""
        << utf8("<s>\r\n  <old>\r\n    <lon>9</lon>\r\n    <lat>9</lat>\r\n  </old>\r\n") + placeAfter
               + utf8("</s>\r\n")
        << QString();

    // Tags as XML writes them.
    QTest::newRow("blanks and attributes in tags: the tags stay as they are")
        << utf8("<s>\r\n  <lon unit=\"deg\">1</lon >\r\n  <lat\r\n    unit='deg'>2</lat>\r\n"
                "  <areaCode >350</areaCode>\r\n  <amp>4</amp>\r\n</s>\r\n")
        << "351"
        << ""
        << ""
        << utf8("<s>\r\n  <lon unit=\"deg\">139.7</lon >\r\n  <lat\r\n    unit='deg'>35.7</lat>\r\n"
                "  <areaCode >351</areaCode>\r\n  <amp>1.23</amp>\r\n</s>\r\n")
        << QString();
    // The last element binds its own prefix i after the nil attribute. Only the nil attribute
    // goes; the xmlns:i declaration is an attribute like any other and stays.
    QTest::newRow("nil elements as serialisers write them: the element with its value, the nil attribute gone")
        << utf8("<s ") + xsi
               + utf8(">\r\n  <lon>1</lon>\r\n  <lat>2</lat>\r\n  <areaCode xsi:nil=\"true\" />\r\n"
                      "  <amp xsi:nil=\"true\"></amp>\r\n  <pref xsi:nil=\"true\"/>\r\n"
                      "  <city i:nil=\"true\" xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\" />\r\n</s>\r\n")
        << "351"
        << "p"
        << "c"
        << utf8("<s ") + xsi
               + utf8(">\r\n  <lon>139.7</lon>\r\n  <lat>35.7</lat>\r\n  <areaCode>351</areaCode>\r\n"
                      "  <amp>1.23</amp>\r\n  <pref>p</pref>\r\n"
                      "  <city xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\">c</city>\r\n</s>\r\n")
        << QString();
    // Both ways of writing an empty element end up the same, with a start tag, the value and an
    // end tag.
    QTest::newRow("empty elements written both ways: the element with its value")
        << utf8("<s><lon/><lat></lat><areaCode /><amp></amp></s>") << "351"
        << ""
        << "" << utf8("<s><lon>139.7</lon><lat>35.7</lat><areaCode>351</areaCode><amp>1.23</amp></s>") << QString();
    // The city loses its CDATA section, the comment beside it and the line break before its end
    // tag. A comment survives only outside the six elements.
    QTest::newRow("content over lines, with CDATA and a comment: the whole content replaced")
        << utf8("<s>\r\n<lon>\r\n  1\r\n</lon>\r\n<lat>2</lat><areaCode>3</areaCode><amp>4</amp>\r\n"
                "<city><![CDATA[大阪市]]><!-- 旧 -->\r\n</city>\r\n</s>\r\n")
        << "351"
        << ""
        << "千代田区"
        << utf8("<s>\r\n<lon>139.7</lon>\r\n<lat>35.7</lat><areaCode>351</areaCode><amp>1.23</amp>\r\n"
                "<city>千代田区</city>\r\n</s>\r\n")
        << QString();
    // Only areaCode and amp change besides the coordinates. The empty areaCode clears the 100,
    // while old pref and old city remain.
    QTest::newRow("empty pref and city keep their values, empty areaCode is written empty")
        << plainSetting() << ""
        << ""
        << "" << expectedPlain("", "1.23", "old pref", "old city") << QString();
    // The new values are passed in plain and expected in escaped form, so a value with < in it
    // cannot open an element. The reading back below must give A<B> and Smith & Sons again.
    QTest::newRow("ampersand, < and > in a value are entity references")
        << plainSetting() << "351"
        << "A<B>"
        << "Smith & Sons" << expectedPlain("351", "1.23", "A&lt;B&gt;", "Smith &amp; Sons") << QString();

    // Not XML, but every element told apart for sure: edited all the same.
    QTest::newRow("not XML (a bare &, a < before a blank, no end of the root): edited")
        << utf8("<s>\r\n<note>A & B < C</note>\r\n") + place << "351"
        << ""
        << ""
        << utf8("<s>\r\n<note>A & B < C</note>\r\n<lon>139.7</lon><lat>35.7</lat><areaCode>351</areaCode>"
                "<amp>1.23</amp>\r\n")
        << QString();
    // The empty element a is closed before s opens, so lon and the others still stand directly
    // under a top-level element. As the text before is no XML, this row is checked by its bytes
    // alone.
    QTest::newRow("not XML (an end tag that is not open, two roots): edited")
        << utf8("</x><a/><s>\r\n") + place + utf8("</s><t/>") << ""
        << ""
        << "" << utf8("</x><a/><s>\r\n") + placeAfter + utf8("</s><t/>") << QString();

    // Missing elements.
    QTest::newRow("without areaCode and amp: the rest written, one message names both")
        << utf8("<lon>1</lon>\r\n<lat>2</lat>\r\n<city>x</city>\r\n") << "351"
        << ""
        << "c" << utf8("<lon>139.7</lon>\r\n<lat>35.7</lat>\r\n<city>c</city>\r\n")
        << lacks.arg(QStringLiteral("%1"), QStringLiteral("areaCode、amp"));
    // The coordinates are written even though both names are missing, and one message lists the
    // two together, joined by 、.
    QTest::newRow("without pref and city, both to be written: told")
        << place << ""
        << "p"
        << "c" << placeAfter << lacks.arg(QStringLiteral("%1"), QStringLiteral("pref、city"));
    // An empty pref or city asks for no change, so its missing element costs nothing and there is
    // nothing to tell.
    QTest::newRow("without pref and city, neither to be written: not told") << place << ""
                                                                            << ""
                                                                            << "" << placeAfter << QString();

    // Encodings: one per file, new values in it, every other byte kept.
    QTest::newRow("UTF-8 with mark stays UTF-8 with mark")
        << utf8Bom + place + utf8("<city>大阪市</city>\r\n<note>メモ</note>\r\n") << ""
        << ""
        << "千代田区" << utf8Bom + placeAfter + utf8("<city>千代田区</city>\r\n<note>メモ</note>\r\n") << QString();
    // The bytes E6 9D B1 E4 BA AC E9 83 BD also split into three code page 932 pairs, each
    // followed by a half-width katakana. With no declaration to say otherwise, bytes valid in both
    // are taken as UTF-8.
    QTest::newRow("UTF-8 without mark holding 東京都 (also valid code page 932) stays UTF-8")
        << place + utf8("<pref>東京都</pref>\r\n") << ""
        << "大阪府"
        << "" << placeAfter + utf8("<pref>大阪府</pref>\r\n") << QString();
    // The note holds ～ and ①, which code page 932 has and plain Shift_JIS tables may treat
    // differently. Its bytes have to come back unchanged beside the new city.
    QTest::newRow("code page 932 without mark stays code page 932 without mark")
        << place + Cp932(QStringLiteral("<city>大阪市</city>\r\n<note>～メモ①</note>\r\n")) << ""
        << ""
        << "千代田区" << placeAfter + Cp932(QStringLiteral("<city>千代田区</city>\r\n<note>～メモ①</note>\r\n"))
        << QString();
    // The new city follows the encoding of the bytes and not the declaration, so that the file
    // does not end up in two encodings. The declaration itself is left as it stands.
    QTest::newRow("code page 932 bytes under a UTF-8 declaration stay code page 932")
        << utf8("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n") + place
               + Cp932(QStringLiteral("<city>大阪市</city>\r\n"))
        << ""
        << ""
        << "千代田区"
        << utf8("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n") + placeAfter
               + Cp932(QStringLiteral("<city>千代田区</city>\r\n"))
        << QString();
    // Plain ASCII bytes cannot be UTF-16, whatever the declaration says. The line after the edit
    // is spelled out because this row passes an areaCode, which placeAfter leaves empty.
    QTest::newRow("ASCII under a utf-16 declaration without a mark (a string writer's XML saved as bytes): "
                  "UTF-8 values, the declaration kept")
        << utf8("<?xml version=\"1.0\" encoding=\"utf-16\"?>\r\n<s>\r\n") + place
               + utf8("<pref>x</pref><city>y</city>\r\n</s>\r\n")
        << "351"
        << "東京都"
        << "千代田区"
        << utf8("<?xml version=\"1.0\" encoding=\"utf-16\"?>\r\n<s>\r\n")
               + utf8("<lon>139.7</lon><lat>35.7</lat><areaCode>351</areaCode><amp>1.23</amp>\r\n")
               + utf8("<pref>東京都</pref><city>千代田区</city>\r\n</s>\r\n")
        << QString();
    // 𠮷 lies beyond U+FFFF and takes four bytes in UTF-8, F0 A0 AE B7. The same name is refused
    // for a code page 932 file, which has no such character.
    QTest::newRow("UTF-8 under a UTF-16 declaration without a mark: UTF-8 values")
        << utf8("<?xml version='1.0' encoding='UTF-16'?><s>") + place + utf8("<city>大阪市</city></s>") << ""
        << ""
        << "𠮷野町" << utf8("<?xml version='1.0' encoding='UTF-16'?><s>") + placeAfter + utf8("<city>𠮷野町</city></s>")
        << QString();
    QTest::newRow("an encoding name no converter knows: the bytes decide")
        << utf8("<?xml version=\"1.0\" encoding=\"x-client-private\"?><s>") + place + utf8("<city>x</city></s>") << ""
        << ""
        << "千代田区"
        << utf8("<?xml version=\"1.0\" encoding=\"x-client-private\"?><s>") + placeAfter
               + utf8("<city>千代田区</city></s>")
        << QString();
    // With nothing but ASCII in the file, either encoding fits the old bytes. The choice matters
    // only for the new value, which is the first text outside ASCII.
    QTest::newRow("ASCII without a declaration gets UTF-8 values (XML's default)")
        << place + utf8("<city>x</city>") << ""
        << ""
        << "千代田区" << placeAfter + utf8("<city>千代田区</city>") << QString();
    QTest::newRow("ASCII declaring UTF-8 gets UTF-8 values")
        << utf8("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n") + place + utf8("<city>x</city>\r\n") << ""
        << ""
        << "千代田区"
        << utf8("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n") + placeAfter + utf8("<city>千代田区</city>\r\n")
        << QString();
    // The same kind of ASCII file as in the rows above, but here the declaration settles it: the
    // city goes in as code page 932.
    QTest::newRow("ASCII declaring Shift_JIS gets code page 932 values")
        << utf8("<?xml version='1.0' encoding='Shift_JIS'?>\n") + place + utf8("<city>x</city>\n") << ""
        << ""
        << "千代田区"
        << utf8("<?xml version='1.0' encoding='Shift_JIS'?>\n") + placeAfter
               + Cp932(QStringLiteral("<city>千代田区</city>\n"))
        << QString();
    // ASCII letters have the same bytes in ISO-8859-1 and UTF-8, so this value can be written. A
    // Japanese city under the same declaration is refused.
    QTest::newRow("ASCII declaring ISO-8859-1 takes ASCII values")
        << utf8("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>") + place + utf8("<city>x</city>") << ""
        << ""
        << "c" << utf8("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>") + placeAfter + utf8("<city>c</city>")
        << QString();
    // \x81 and \xE3\x81 are stray bytes among nine characters of UTF-8.
    QTest::newRow("UTF-8 with a few stray bytes stays UTF-8, the stray bytes kept")
        << utf8("<s>\r\n<!-- 設定ファイル \x81-->\r\n<pref>東京都\xE3\x81</pref>\r\n") + place + utf8("</s>\r\n") << ""
        << "大阪府"
        << "" << utf8("<s>\r\n<!-- 設定ファイル \x81-->\r\n<pref>大阪府</pref>\r\n") + placeAfter + utf8("</s>\r\n")
        << QString();
    // ED 40 (NEC-selected IBM row) and FA 5C (IBM row) are the same character; a decode and
    // encode would turn one into the other. 82 before CR is a lead byte without its trail; 80, A0,
    // 1A and 7F are bytes ICU's table would change.
    QTest::newRow("code page 932: every byte around the element and on other lines kept")
        << place + QByteArray("<city>x</city><!--\xED\x40-->\x82\r\n<note>\xED\x40\x80\xA0\x1A\x7F\x85\x40</note>\r\n")
        << ""
        << ""
        << "千"
        << placeAfter
               + QByteArray(
                   "<city>\x90\xE7</city><!--\xED\x40-->\x82\r\n<note>\xED\x40\x80\xA0\x1A\x7F\x85\x40</note>\r\n")
        << QString();
    // 98 92 is an unassigned pair, 85 before the tag a lead byte without its trail.
    QTest::newRow("code page 932: empty-element tags beside bytes that are no character")
        << QByteArray("<lon/><!--\x98\x92--><lat />\r\n<areaCode>1</areaCode><amp/>\x85<city/>\r\n") << "351"
        << ""
        << "c"
        << QByteArray("<lon>139.7</lon><!--\x98\x92--><lat>35.7</lat>\r\n<areaCode>351</areaCode><amp>1.23</amp>\x85"
                      "<city>c</city>\r\n")
        << QString();
    // FF, a lone C3, an overlong C0 80 and an encoded surrogate ED B2 80 are no UTF-8.
    QTest::newRow("UTF-8 with mark: bytes that are no character kept beside an edited element")
        << utf8Bom + place + QByteArray("\xFF<city>x</city>\xC3 \xC0\x80\xED\xB2\x80\r\n") << ""
        << ""
        << "大阪"
        << utf8Bom + placeAfter + QByteArray("\xFF<city>\xE5\xA4\xA7\xE9\x98\xAA</city>\xC3 \xC0\x80\xED\xB2\x80\r\n")
        << QString();
    // The body is decoded to characters, edited and written back in the same byte order. The s
    // element is never closed, so the row is checked by its bytes alone.
    QTest::newRow("UTF-16LE with mark stays UTF-16LE with mark")
        << utf16(QString::fromUtf8(place) + QStringLiteral("<s>\r\n<city>大阪市</city>\r\n"), true) << ""
        << ""
        << "千代田区" << utf16(QString::fromUtf8(placeAfter) + QStringLiteral("<s>\r\n<city>千代田区</city>\r\n"), true)
        << QString();
    // The declaration names utf-16 without a byte order; the mark FE FF gives it. Writing the file
    // back in the other order would fail the byte comparison.
    QTest::newRow("UTF-16BE with mark and a UTF-16 declaration stays so")
        << utf16(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-16\"?>\n<s>") + QString::fromUtf8(place)
                     + QStringLiteral("<city>大阪市</city></s>"),
                 false)
        << ""
        << ""
        << "千代田区"
        << utf16(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-16\"?>\n<s>") + QString::fromUtf8(placeAfter)
                     + QStringLiteral("<city>千代田区</city></s>"),
                 false)
        << QString();
}

// Compares twice: first the bytes, which shows that nothing but the values changed, and then, for
// files that were XML, the values as a separate reader sees them. The second check would also
// catch a wrong expectation in a row.
void TestSignalNowSetting::writeSettingFile()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, areaCode);
    QFETCH(QString, pref);
    QFETCH(QString, city);
    QFETCH(QByteArray, after);
    QFETCH(QString, told);
    putSetting(apExpress, before);
    WriteSettingFile(
        apExpress, QStringLiteral("139.7"), QStringLiteral("35.7"), areaCode, QStringLiteral("1.23"), pref, city);
    const QByteArray written = readSetting(apExpress);
    QCOMPARE(written, after);
    // The whole list is compared, so a row with no expected message also fails when an unexpected
    // one is shown.
    QCOMPARE(FMessages, told.isEmpty() ? QStringList() : QStringList{told.arg(settingPath(apExpress))});

    // A file that was XML still is, and an XML reader reads the new values back.
    if (!readAsXml(before)) {
        // Rows whose text was not well-formed to begin with have no reading to compare, so the
        // byte check above is enough for them.
        return;
    }
    const std::optional<QHash<QString, QString>> values = readAsXml(written);
    QVERIFY2(values.has_value(), "well-formed before, not after");
    const QHash<QString, QString> expected{
        {QStringLiteral("lon"), QStringLiteral("139.7")},
        {QStringLiteral("lat"), QStringLiteral("35.7")},
        {QStringLiteral("areaCode"), areaCode},
        {QStringLiteral("amp"), QStringLiteral("1.23")},
        {QStringLiteral("pref"), pref},
        {QStringLiteral("city"), city},
    };
    for (const QString& name : placeNames) {
        // An element the file does not have cannot be read back, and an empty value is skipped
        // because for pref and city it means that the old text stays.
        if (values->contains(name) && !expected.value(name).isEmpty()) {
            QCOMPARE(values->value(name), expected.value(name));
        }
    }
}

// Each row breaks one thing, and its message has to name the element and mostly the line. These
// line numbers count from 1, unlike the result of FindElementLine, which counts from 0.
void TestSignalNowSetting::refused_fileUntouched_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("amp");
    QTest::addColumn<QString>("city");
    QTest::addColumn<QString>("message"); // "%1" the file

    // Elements that cannot be told apart for sure: the message names the line.
    QTest::newRow("a comment not closed above lon")
        << utf8("<s>\r\n<!-- old\r\n<lon>1</lon>\r\n<lat>2</lat>\r\n") << "1"
        << ""
        << "ファイル \"%1\" の 2 行目のコメントが閉じていないため、lon の要素の位置が定まりません。"
           "ファイルは更新しませんでした。";
    // Qt's reader takes this declaration whole; it has no "?>".
    QTest::newRow("a declaration ended by a stray byte instead of ?>")
        << utf8("<?xml version=\"1.0\" encoding=\"utf-8\"\xAE>\r\n<s>\r\n<lon>1</lon>\r\n<lat>2</lat>\r\n</s>\r\n")
        << "1"
        << ""
        << "ファイル \"%1\" の 1 行目の処理命令が閉じていないため、lon の要素の位置が定まりません。"
           "ファイルは更新しませんでした。";
    // Qt's reader reads a stray byte as "?", so it saw a declaration here.
    QTest::newRow("a stray byte right after the first <")
        << utf8("<\xBFxml version=\"1.0\"?>\r\n<s>\r\n<lon>1</lon>\r\n<lat>2</lat>\r\n<p>\xE5\xA4\xA7\xE9\x98\xAA"
                "\xE5\xBA\x9C</p><c>\xE5\xA4\xA7\xE9\x98\xAA\xE5\xB8\x82</c>\r\n</s>\r\n")
        << "1"
        << ""
        << "ファイル \"%1\" の 1 行目のタグが正しく閉じていないため、lon の要素の位置が定まりません。"
           "ファイルは更新しませんでした。";
    QTest::newRow("a tag not closed between lon and lat (LF line ends)")
        << utf8("<s>\n<lon>1</lon>\n<note a=\"1>\n<lat>2</lat>\n</s>\n") << "1"
        << ""
        << "ファイル \"%1\" の 3 行目のタグが正しく閉じていないため、lat の要素の位置が定まりません。"
           "ファイルは更新しませんでした。";
    {
        // XML allows a NUL nowhere; Qt's reader takes one inside an attribute's name.
        const char bytes[] = "<s a\0b=\"u\">\r\n<lon>1</lon>\r\n<lat>2</lat>\r\n</s>\r\n";
        // The size of the array keeps the NUL inside it, and the 1 taken off is the terminator the
        // compiler adds. Passed through utf8() the text would stop after <s a.
        QTest::newRow("a NUL byte in the root's start tag")
            << QByteArray(bytes, sizeof bytes - 1) << "1"
            << ""
            << "ファイル \"%1\" の 1 行目のタグが正しく閉じていないため、lon の要素の位置が定まりません。"
               "ファイルは更新しませんでした。";
    }
    // In the source the backslash is doubled; the file holds one. A name with it in is not
    // accepted here, so where the tag ends is in doubt even though Qt's reader goes on.
    QTest::newRow("a backslash in an attribute's name between lon and lat (Qt's reader takes it)")
        << utf8("<s>\r\n<lon>1</lon>\r\n<n a\\=\"1\"/>\r\n<lat>2</lat>\r\n</s>\r\n") << "1"
        << ""
        << "ファイル \"%1\" の 3 行目のタグが正しく閉じていないため、lat の要素の位置が定まりません。"
           "ファイルは更新しませんでした。";
    QTest::newRow("a CDATA section not closed above city")
        << utf8("<lon>1</lon><lat>2</lat><areaCode/><amp/>\r\n\r\n<![CDATA[ x\r\n<city>c</city>") << "1"
        << "c"
        << "ファイル \"%1\" の 3 行目の CDATA セクションが閉じていないため、city の要素の位置が定まりません。"
           "ファイルは更新しませんでした。";
    // Writing the value would delete the deg element, so the file is refused and not simplified.
    QTest::newRow("lon holding another element")
        << utf8("<s>\r\n  <lon><deg>1</deg></lon>\r\n  <lat>2</lat>\r\n</s>\r\n") << "1"
        << ""
        << "ファイル \"%1\" の 2 行目の lon の要素は中に別の要素を含むため、値を書き込めません。"
           "ファイルは更新しませんでした。";
    // </s> arrives while lon is still open. Lat on the next line could be written, but a write is
    // all or nothing.
    QTest::newRow("lon ended by another end tag")
        << utf8("<s><lon>1</s>\r\n<lat>2</lat>\r\n") << "1"
        << ""
        << "ファイル \"%1\" の 1 行目の lon の要素に終了タグがないため、値を書き込めません。"
           "ファイルは更新しませんでした。";
    QTest::newRow("city without an end tag at the end")
        << utf8("<lon>1</lon><lat>2</lat>\r\n<city>\r\n  x\r\n") << "1"
        << "c"
        << "ファイル \"%1\" の 2 行目の city の要素に終了タグがないため、値を書き込めません。"
           "ファイルは更新しませんでした。";

    // Which element the client reads is not clear.
    const QByteArray place("<lon>1</lon><lat>2</lat><areaCode>3</areaCode><amp>4</amp>\r\n");
    QTest::newRow("lon twice under the root: both lines named")
        << utf8("<s>\r\n") + place + utf8("<lon>2</lon>\r\n</s>\r\n") << "1"
        << ""
        << "ファイル \"%1\" の 2 行目と 3 行目に lon の要素が 2 つあるため、どちらに書き込むか定まりません。"
           "ファイルは更新しませんでした。";
    // Both elements stand on one line, so the message gives that line once. The rule holds for
    // areaCode too, not just for the coordinates.
    QTest::newRow("areaCode twice on one line")
        << utf8("<s>\r\n<lon>1</lon><lat>2</lat><amp/><areaCode/><areaCode/>\r\n</s>\r\n") << "1"
        << ""
        << "ファイル \"%1\" の 2 行目に areaCode の要素が 2 つあるため、どちらに書き込むか定まりません。"
           "ファイルは更新しませんでした。";
    // A lon exists but belongs to old. The message therefore gives its line and the reason instead
    // of saying that there is none.
    QTest::newRow("lon only inside a nested element")
        << utf8("<s>\r\n  <old>\r\n    <lon>9</lon>\r\n  </old>\r\n  <lat>2</lat>\r\n</s>\r\n") << "1"
        << ""
        << "ファイル \"%1\" の 3 行目の lon の要素はルート要素の直下にないため、値を書き込めません。"
           "ファイルは更新しませんでした。";
    // Lat has the same prefix, but the message stops at the first element that cannot be written,
    // which is lon.
    QTest::newRow("prefixed lon and lat")
        << utf8("<s:setting xmlns:s=\"urn:s\">\r\n  <s:lon>1</s:lon>\r\n  <s:lat>2</s:lat>\r\n</s:setting>\r\n") << "1"
        << ""
        << "ファイル \"%1\" の 2 行目の lon の要素は名前空間の接頭辞付き (s:lon) "
           "で書かれているため、値を書き込めません。"
           "ファイルは更新しませんでした。";

    // No place to write.
    QTest::newRow("without lon") << utf8("<lat>2</lat>\r\n<areaCode/>\r\n<!-- <lon>1</lon> -->") << "1"
                                 << ""
                                 << "ファイル \"%1\" に lon の要素がないため、ファイルは更新しませんでした。";
    // The file lacks areaCode and amp as well, yet the message names only lat: a missing
    // coordinate stops the write, and the other two would not have.
    QTest::newRow("without lat") << utf8("<lon>2</lon>\r\n") << "1"
                                 << ""
                                 << "ファイル \"%1\" に lat の要素がないため、ファイルは更新しませんでした。";
    // Missing coordinates are collected before the refusal, so one message names both and the user
    // need not try twice.
    QTest::newRow("without either") << utf8("<setting/>\r\n") << "1"
                                    << ""
                                    << "ファイル \"%1\" に lon、lat の要素がないため、ファイルは更新しませんでした。";

    // Values that XML or the file's declared encoding cannot hold.
    QTest::newRow("NUL in the amplification")
        << plainSetting() << QStringLiteral("1.2") + QChar(0) << ""
        << "amp の値に制御文字 (U+0000) が含まれているため、ファイル \"%1\" は更新しませんでした。";
    // XML itself allows a tab in text; the writer is stricter and takes none in a value. Line
    // breaks have a message of their own, tested further down.
    QTest::newRow("tab in the city")
        << plainSetting() << "1"
        << "a\tb"
        << "city の値に制御文字 (U+0009) が含まれているため、ファイル \"%1\" は更新しませんでした。";
    // XML 1.0 permits this character as well, and it is refused with the same message as the lower
    // control characters.
    QTest::newRow("DEL in the city")
        << plainSetting() << "1"
        << "a\x7F"
        << "city の値に制御文字 (U+007f) が含まれているため、ファイル \"%1\" は更新しませんでした。";
    // A single U+D800 is no character and has no UTF-8 form. A complete pair is accepted, as the
    // row with 𠮷野町 shows.
    QTest::newRow("half a surrogate pair in the city")
        << plainSetting() << "1" << QString(QChar(0xD800))
        << "city の値に XML で書けない文字 (U+d800) が含まれているため、ファイル \"%1\" は更新しませんでした。";
    // The bytes are plain ASCII and would take UTF-8, but a reader that follows the declaration
    // would show the new city as other characters.
    QTest::newRow("Japanese into a file declared ISO-8859-1")
        << utf8("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><s><lon>1</lon><lat>2</lat><city>x</city></s>") << "1"
        << "千代田区"
        << "ファイル \"%1\" は XML 宣言で文字コードを ISO-8859-1 としているため、city の値 \"千代田区\" "
           "を書き込めません。ファイルは更新しませんでした。";
    // The mark settles UTF-8 for the bytes, while the declaration names something else. Because
    // the two disagree, the message gives both names, and only a value outside ASCII is refused.
    QTest::newRow("Japanese into a UTF-8 file with mark declared Shift_JIS")
        << utf8Bom + utf8("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><s><lon>1</lon><lat>2</lat><city/></s>") << "1"
        << "千代田区"
        << "ファイル \"%1\" は XML 宣言で文字コードを Shift_JIS としていますが、中身は UTF-8 で書かれているため、"
           "city の値 \"千代田区\" を書き込めません。ファイルは更新しませんでした。";
    // Readers take the declaration: UTF-8 written here would read as 蜊・ｻ｣逕ｰ蛹ｺ.
    QTest::newRow("Japanese into UTF-8 without a mark that is no code page 932, declared Shift_JIS")
        << utf8("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><s><lon>1</lon><lat>2</lat><city>あ</city></s>") << "1"
        << "千代田区"
        << "ファイル \"%1\" は XML 宣言で文字コードを Shift_JIS としていますが、中身は UTF-8 で書かれているため、"
           "city の値 \"千代田区\" を書き込めません。ファイルは更新しませんでした。";
}

void TestSignalNowSetting::refused_fileUntouched()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, amp);
    QFETCH(QString, city);
    QFETCH(QString, message);
    putSetting(apExpress, before);
    try {
        WriteSettingFile(
            apExpress, QStringLiteral("139.7"), QStringLiteral("35.7"), QStringLiteral("1"), amp, {}, city);
        // Reached only when no exception was thrown. QFAIL records the failure and returns, so the
        // catch block does not take it for a refusal.
        QFAIL("no failure");
    } catch (const EPelmorError& e) {
        QCOMPARE(e.Message(), message.arg(settingPath(apExpress)));
    }
    // Compares the bytes with those put there, which also shows that no value was written before
    // the trouble was found.
    QCOMPARE(readSetting(apExpress), before);
    // A refusal is told through the exception alone; a message shown as well would tell the user
    // the same thing twice.
    QCOMPARE(FMessages, QStringList());
}

void TestSignalNowSetting::editionFolders()
{
    QCOMPARE(GetSettingFilePath(apExpress), FAppData->Path() + QStringLiteral("/SignalNowExpress/Setting.xml"));
    QCOMPARE(GetSettingFilePath(apProfessional),
             FAppData->Path() + QStringLiteral("/SignalNowProfessional/Setting.xml"));
    // The file has to be there first, because WriteSettingFile edits an existing file and does not
    // make one.
    putSetting(apProfessional, plainSetting());
    // apKunren has no folder checked above: its write has to land in the Professional file, and
    // the next check looks for the new longitude there.
    WriteSettingFile(apKunren, QStringLiteral("139.7"), QStringLiteral("35.7"), {}, {}, {}, {});
    QVERIFY(readSetting(apProfessional).contains("  <lon>139.7</lon>\r\n"));
    // The Express folder must not gain a file as a side effect of writing another edition.
    QVERIFY(!QFileInfo::exists(settingPath(apExpress)));
}

// The second row has both coordinates at 0, so only the constant part of each formula is left. In
// the first row the longitude grows by about 0.0032 and the latitude shrinks by about as much, so
// the shift depends on the position as well.
void TestSignalNowSetting::convertToTokyoDatum_data()
{
    QTest::addColumn<QString>("longitude");
    QTest::addColumn<QString>("latitude");
    QTest::addColumn<QString>("tokyoLongitude");
    QTest::addColumn<QString>("tokyoLatitude");
    QTest::newRow("Tokyo, as typed in the fields") << "139.7"
                                                   << "35.7"
                                                   << "139.7032048232"
                                                   << "35.6967763321";
    QTest::newRow("the origin gives the bare offsets") << "0"
                                                       << "0"
                                                       << "-0.010041"
                                                       << "-0.004602";
}

void TestSignalNowSetting::convertToTokyoDatum()
{
    QFETCH(QString, longitude);
    QFETCH(QString, latitude);
    QFETCH(QString, tokyoLongitude);
    QFETCH(QString, tokyoLatitude);
    // The decimal point is passed explicitly, so the rows read the same whatever separator the
    // system's locale uses.
    const TLonLatRec tokyo = ConvertToTokyoDatum(
        TLonLatRec{TextToFloat(longitude, QLatin1Char('.')), TextToFloat(latitude, QLatin1Char('.'))});
    // Compared as text, not within a tolerance, so the number of decimals that FloatToText writes
    // is tested along with the conversion.
    QCOMPARE(FloatToText(tokyo.Longitude), tokyoLongitude);
    QCOMPARE(FloatToText(tokyo.Latitude), tokyoLatitude);
}

void TestSignalNowSetting::missingFile_raisesOpenMessage()
{
    try {
        WriteSettingFile(apExpress, QStringLiteral("1"), QStringLiteral("2"), {}, {}, {}, {});
        QFAIL("no failure");
    } catch (const EPelmorError& e) {
        // Only the fixed start and the final blank are compared. What stands between them is left
        // open, so that the test does not depend on its wording.
        QVERIFY2(e.Message().startsWith(QStringLiteral("ファイル ") + settingPath(apExpress)
                                        + QStringLiteral(" は開けません。 ")),
                 qPrintable(e.Message()));
        QVERIFY(e.Message().endsWith(u' '));
    }
    // Opening the file for editing must not leave a new, empty one behind.
    QVERIFY(!QFileInfo::exists(settingPath(apExpress)));
}

void TestSignalNowSetting::lineBreakInValue_refusedFileUntouched_data()
{
    QTest::addColumn<QString>("amp");
    QTest::addColumn<QString>("city");
    QTest::addColumn<QString>("element");
    // The value is refused, not trimmed, so whoever passes on an answer that ends in a line break
    // has to remove it first.
    QTest::newRow("LF at the end of the amplification (as an answer may end)") << "1.23\n"
                                                                               << "c"
                                                                               << "amp";
    QTest::newRow("CR inside the city") << "1"
                                        << "a\rb"
                                        << "city";
    QTest::newRow("CR LF inside the city") << "1"
                                           << "a\r\nb"
                                           << "city";
}

void TestSignalNowSetting::lineBreakInValue_refusedFileUntouched()
{
    QFETCH(QString, amp);
    QFETCH(QString, city);
    QFETCH(QString, element);
    putSetting(apExpress, plainSetting());
    try {
        WriteSettingFile(
            apExpress, QStringLiteral("139.7"), QStringLiteral("35.7"), QStringLiteral("1"), amp, {}, city);
        QFAIL("no failure");
    } catch (const EPelmorError& e) {
        // The element column fills the start of the message, which shows that the fault is laid to
        // the right value and not to the first one written.
        QCOMPARE(e.Message(),
                 element + QStringLiteral(" の値に改行が含まれているため、ファイル \"") + settingPath(apExpress)
                     + QStringLiteral("\" は更新しませんでした。"));
    }
    QCOMPARE(readSetting(apExpress), plainSetting());
}

void TestSignalNowSetting::unencodableValue_refusedFileUntouched_data()
{
    QTest::addColumn<QString>("city");
    QTest::addColumn<QString>("character");
    // The two dashes look alike but are different characters. No near equivalent is put in its
    // place; the write is refused.
    QTest::newRow("wave dash U+301C (code page 932 has only U+FF5E)") << "東京〜"
                                                                      << "〜";
    QTest::newRow("minus sign U+2212") << "a−b"
                                       << "−";
    // Neither syllable can be written, and the message names the first of them.
    QTest::newRow("Korean syllable") << "서울"
                                     << "서";
}

void TestSignalNowSetting::unencodableCharacter_namedWhole_data()
{
    QTest::addColumn<QString>("city");
    QTest::addColumn<QString>("named");
    // In a QString 𠮷 is the two units D842 and DFB7. Naming one unit would print half a character
    // and a wrong number, so the pair has to be joined into U+20BB7 first.
    QTest::newRow("a character beyond U+FFFF (a surrogate pair)")
        << QStringLiteral("𠮷野町") << QStringLiteral("city の値の文字 '𠮷' (U+20BB7) は Shift_JIS で保存できないため");
    QTest::newRow("a character of the basic plane")
        << QStringLiteral("東京〜") << QStringLiteral("city の値の文字 '〜' (U+301C) は Shift_JIS で保存できないため");
}

void TestSignalNowSetting::unencodableCharacter_namedWhole()
{
    QFETCH(QString, city);
    QFETCH(QString, named);
    // The old city in code page 932 is what fixes the file's encoding. If the file held only ASCII
    // and no declaration, it would take UTF-8 and accept these characters.
    const QByteArray before = Cp932(QStringLiteral("<s>\r\n<lon>1</lon>\r\n<lat>1</lat>\r\n<city>大阪市</city>\r\n"));
    putSetting(apExpress, before);
    try {
        WriteSettingFile(apExpress, QStringLiteral("139.7"), QStringLiteral("35.7"), {}, {}, {}, city);
        QFAIL("no failure");
    } catch (const EPelmorError& e) {
        // arg is applied to the second literal alone, before the two are joined, so the text in
        // named is never searched for markers.
        QCOMPARE(e.Message(),
                 named + QStringLiteral("、ファイル \"%1\" は更新しませんでした。").arg(settingPath(apExpress)));
    }
    QCOMPARE(readSetting(apExpress), before);
}

void TestSignalNowSetting::unencodableValue_refusedFileUntouched()
{
    QFETCH(QString, city);
    QFETCH(QString, character);
    const QByteArray before = Cp932(QStringLiteral("<s>\r\n<lon>1</lon>\r\n<lat>1</lat>\r\n<city>大阪市</city>\r\n"));
    putSetting(apExpress, before);
    try {
        WriteSettingFile(apExpress, QStringLiteral("139.7"), QStringLiteral("35.7"), {}, {}, {}, city);
        QFAIL("no failure");
    } catch (const EPelmorError& e) {
        // Checks the character and the encoding separately and leaves the rest of the wording to
        // unencodableCharacter_namedWhole.
        QVERIFY2(e.Message().startsWith(QStringLiteral("city の値の文字 '") + character), qPrintable(e.Message()));
        QVERIFY2(e.Message().contains(QStringLiteral("Shift_JIS で保存できないため")), qPrintable(e.Message()));
    }
    QCOMPARE(readSetting(apExpress), before);
}

void TestSignalNowSetting::failedWritePartWay_leavesOriginal()
{
    // A file larger than the limit below: writing its new content fails part-way (the file size
    // limit stops root too, where a read-only folder would not).
    QByteArray before = plainSetting();
    // Each line is 50 bytes with its CR LF, so 200 of them add 10,000 bytes, well above the 4096
    // allowed below.
    for (int i = 0; i < 200; ++i) {
        before += "<other>padding line that the client owns</other>\r\n";
    }
    // Must come before the limit is lowered, or storing the test's own file would fail.
    putSetting(apExpress, before);

    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write return an error, which WriteSettingFile can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays as it was, so the old value can be set
    // again without special rights.
    small.rlim_cur = 4096;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString message;
    try {
        WriteSettingFile(apExpress, QStringLiteral("139.7"), QStringLiteral("35.7"), {}, {}, {}, {});
    } catch (const EPelmorError& e) {
        // The text is only kept here and checked later, because a failing check returns at once
        // and would leave the limit in force for the tests that follow. If nothing is thrown the
        // message stays empty and fails the first check.
        message = e.Message();
    }
    // Undone before any of the result checks, since a failing one leaves the function.
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &old), 0);
    std::signal(SIGXFSZ, SIG_DFL);

    QVERIFY2(message.startsWith(QStringLiteral("ファイル \"") + settingPath(apExpress)
                                + QStringLiteral("\" を作成できません。")),
             qPrintable(message));
    // The system's reason has to reach the user, not just the fact that the write failed.
    QVERIFY2(message.endsWith(QStringLiteral("ファイルの大きさの上限を超えます。")), qPrintable(message));
    // The original is complete, so the new content cannot have been written over it in place.
    QCOMPARE(readSetting(apExpress), before);
    // No temporary file is left beside it.
    QCOMPARE(QDir(QFileInfo(settingPath(apExpress)).absolutePath()).entryList(QDir::Files),
             QStringList{QStringLiteral("Setting.xml")});
}

void TestSignalNowSetting::readOnlyFile_refusedForEveryUser()
{
    // Without write permission, also when the tests run as root (as CI does), whom the system
    // would let write.
    putSetting(apExpress, plainSetting());
    // Leaves read permission for everyone and write permission for no one, 0444 in octal.
    QVERIFY(QFile::setPermissions(settingPath(apExpress), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    try {
        WriteSettingFile(apExpress, QStringLiteral("139.7"), QStringLiteral("35.7"), {}, {}, {}, {});
        QFAIL("no failure");
    } catch (const EPelmorError& e) {
        // It exists: not "cannot be created", but why it cannot be written and what to do.
        QCOMPARE(e.Message(),
                 QStringLiteral("ファイル \"%1\" に書き込めません。読み取り専用のファイルか、書き込む許可がありません。"
                                "ファイルの読み取り専用を外すか、書き込む許可を与えてから、もう一度お試しください。")
                     .arg(settingPath(apExpress)));
    }
    QCOMPARE(readSetting(apExpress), plainSetting());
    // The mask takes in the owner, group and other bits and leaves out Qt's separate bits for the
    // current user, which depend on who runs the test.
    QCOMPARE(QFile::permissions(settingPath(apExpress)) & QFile::Permissions(0x7077),
             QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
}

void TestSignalNowSetting::rewrite_keepsModeAndOwner_data()
{
    QTest::addColumn<uint>("mode");
    QTest::addColumn<bool>("otherOwner"); // owned by another user (root only)
    QTest::newRow("0640, unlike the 0644 a new file gets here") << 0640U << false;
    QTest::newRow("0604") << 0604U << false;
    // 02660 is the set-group-id bit 02000 together with 0660. Putting a new file in the old one's
    // place would lose such a bit unless it is copied over.
    QTest::newRow("0660 with set-group-id") << 02660U << false;
    QTest::newRow("another user's 0664 file written by root: owner and group kept") << 0664U << true;
}

void TestSignalNowSetting::rewrite_keepsModeAndOwner()
{
    QFETCH(uint, mode);
    QFETCH(bool, otherOwner);
    // Only root may give a file away, so for other users this row is skipped and not counted as a
    // failure.
    if (otherOwner && ::geteuid() != 0) {
        QSKIP("giving a file to another user needs root");
    }
    putSetting(apExpress, plainSetting());
    // The system calls below take the path as bytes in the file system's encoding, not as a
    // QString.
    const QByteArray path = QFile::encodeName(settingPath(apExpress));
    // Plain numbers are enough for chown; no account with these ids has to exist.
    constexpr uid_t otherUser = 4321;
    constexpr gid_t otherGroup = 4322;
    if (otherOwner) {
        QCOMPARE(::chown(path.constData(), otherUser, otherGroup), 0);
    }
    // Set after the owner, because a change of owner can clear the set-id bits. Setting it last
    // also replaces whatever mode the umask gave the new file.
    QCOMPARE(::chmod(path.constData(), mode), 0);
    struct stat before = {};
    // The state is read back and compared with, instead of the requested mode, since the system
    // may drop a bit such as set-group-id for a user outside the group.
    QCOMPARE(::stat(path.constData(), &before), 0);
    WriteSettingFile(apExpress, QStringLiteral("139.7"), QStringLiteral("35.7"), {}, {}, {}, {});
    // Shows that the file really was rewritten. Without a write the checks below would pass on an
    // untouched file.
    QVERIFY(readSetting(apExpress).contains("  <lon>139.7</lon>"));
    struct stat after = {};
    QCOMPARE(::stat(path.constData(), &after), 0);
    // st_mode also holds the file type; the mask 07777 keeps the permission bits together with the
    // set-id and sticky bits.
    QCOMPARE(after.st_mode & 07777, before.st_mode & 07777);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
}

QTEST_GUILESS_MAIN(TestSignalNowSetting)
#include "TestSignalNowSetting.moc"
