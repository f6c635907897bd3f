#include "app/ErrorBox.h"
#include "location/AmplificationQuery.h"

#include <QApplication>
#include <QCursor>
#include <QHostAddress>
#include <QLineEdit>
#include <QMessageBox>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include "LocalHttpServer.h"

namespace {
// The request the form makes for 139.6917 E, 35.6895 N: the coordinates as their 32-bit values.
const QString tokyoPath =
    QStringLiteral("/map/api/sstrct/V2/meshinfo.gml?position=139.691696166992,35.6894989013672&epsg=4326");

QByteArray meshInfo(const QByteArray& arvPart)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
           "<gml:FeatureCollection xmlns:gml=\"http://www.opengis.net/gml\" "
           "xmlns:jshis=\"http://www.j-shis.bosai.go.jp/\">\r\n"
           "<gml:featureMember><jshis:Mesh>\r\n"
           "<jshis:JCODE>21</jshis:JCODE>\r\n"
           + arvPart
           + "\r\n"
             "</jshis:Mesh></gml:featureMember>\r\n"
             "</gml:FeatureCollection>\r\n";
}

// Closes every modal message box as it appears and keeps its text.
class TMessageBoxCloser
{
public:
    TMessageBoxCloser()
    {
        FTimer.setInterval(20);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                FTexts.append(box->text());
                FButtons.append(box->standardButtons());
                box->done(QMessageBox::Ok);
            }
        });
        FTimer.start();
    }

    const QStringList& Texts() const { return FTexts; }
    const QList<QMessageBox::StandardButtons>& Buttons() const { return FButtons; }

private:
    QTimer FTimer;
    QStringList FTexts;
    QList<QMessageBox::StandardButtons> FButtons;
};

// The form asks for version 2 with the narrowed coordinates.
QString get(int version = 2, float latitude = 35.6895F, float longitude = 139.6917F)
{
    return GetARV(version, latitude, longitude);
}

enum class TAnswer
{
    arValue,
    arNotFound,
    arRedirect,
    arRefused,
    arSilent,
    arEndless,
    arDeclaredTooLong
};
} // namespace

Q_DECLARE_METATYPE(TAnswer)

class TestAmplificationQuery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void answer_givesFirstElementTextOrEmpty_data();
    void answer_givesFirstElementTextOrEmpty();
    void notANumber_serviceWordShownOnceGivesEmpty_data();
    void notANumber_serviceWordShownOnceGivesEmpty();
    void failure_showsOneMessageAndGivesEmpty_data();
    void failure_showsOneMessageAndGivesEmpty();
    void input_refusedWithoutRequestOrMessage_data();
    void input_refusedWithoutRequestOrMessage();
    void wait_showsBusyCursorAndLeavesTheWindowUsable();

private:
    std::unique_ptr<TLocalHttpServer> FServer;
    std::unique_ptr<TMessageBoxCloser> FCloser;
    QString FPreviousBase;
};

void TestAmplificationQuery::init()
{
    FServer = std::make_unique<TLocalHttpServer>();
    FCloser = std::make_unique<TMessageBoxCloser>();
    FPreviousBase = SetJShisApiBase(FServer->Base());
}

void TestAmplificationQuery::cleanup()
{
    SetJShisApiBase(FPreviousBase);
    FCloser.reset();
    FServer.reset();
}

void TestAmplificationQuery::answer_givesFirstElementTextOrEmpty_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    QTest::newRow("the value") << meshInfo("<jshis:ARV>1.23</jshis:ARV>") << u"1.23"_qs;
    QTest::newRow("element twice: the first")
        << meshInfo("<jshis:ARV>1.23</jshis:ARV><jshis:ARV>4.56</jshis:ARV>") << u"1.23"_qs;
    QTest::newRow("blanks and line breaks around the number: the number")
        << meshInfo("<jshis:ARV>\n  1.23 \n</jshis:ARV>") << u"1.23"_qs;
    QTest::newRow("lone CR after the number") << meshInfo("<jshis:ARV>1.23\r</jshis:ARV>") << u"1.23"_qs;
    QTest::newRow("a whole number") << meshInfo("<jshis:ARV>2</jshis:ARV>") << u"2"_qs;
    QTest::newRow("byte-order mark skipped")
        << QByteArray("\xEF\xBB\xBF") + meshInfo("<jshis:ARV>1.5</jshis:ARV>") << u"1.5"_qs;
    QTest::newRow("malformed UTF-8 does not fail") << meshInfo("\xFF\xFE<jshis:ARV>1.23</jshis:ARV>") << u"1.23"_qs;
    QTest::newRow("closing tag before opening tag") << meshInfo("</jshis:ARV>1.23<jshis:ARV>") << QString();
    QTest::newRow("opening tag, no closing tag") << meshInfo("<jshis:ARV>1.23") << QString();
    QTest::newRow("closing tag, no opening tag") << meshInfo("1.23</jshis:ARV>") << QString();
    QTest::newRow("empty element") << meshInfo("<jshis:ARV></jshis:ARV>") << QString();
    QTest::newRow("no element") << meshInfo("") << QString();
    QTest::newRow("empty body") << QByteArray() << QString();

    QByteArray full = meshInfo("<jshis:ARV>1.23</jshis:ARV>");
    full += QByteArray(ArvBodyLimit - full.size(), ' ');
    QTest::newRow("body of exactly the limit is read") << full << u"1.23"_qs;
}

void TestAmplificationQuery::answer_givesFirstElementTextOrEmpty()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);

    FServer->Answer(200, body);
    const QString result = get();
    QCOMPARE(result, expected);
    QCOMPARE(FCloser->Texts(), QStringList());
    QCOMPARE(FServer->RequestLines(), QStringList{u"GET "_qs + tokyoPath + u" HTTP/1.1"_qs});
}

void TestAmplificationQuery::notANumber_serviceWordShownOnceGivesEmpty_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a word") << QByteArray("n/a") << u"n/a"_qs;
    QTest::newRow("UTF-8 text") << QByteArray("\xE5\x80\xA4\xE3\x81\xAA\xE3\x81\x97") << u"値なし"_qs;
    QTest::newRow("two decimal points") << QByteArray("1.2.3") << u"1.2.3"_qs;
    QTest::newRow("an exponent") << QByteArray("1e3") << u"1e3"_qs;
    QTest::newRow("a comma") << QByteArray("1,5") << u"1,5"_qs;
    QTest::newRow("NaN") << QByteArray("NaN") << u"NaN"_qs;
    QTest::newRow("a NUL after the number, shown by its code") << QByteArray("1.2\0", 4) << u"1.2<U+0000>"_qs;
    QTest::newRow("two lines") << QByteArray("1.2\n3.4") << u"1.2<U+000d><U+000a>3.4"_qs;
}

void TestAmplificationQuery::notANumber_serviceWordShownOnceGivesEmpty()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, shown);
    FServer->Answer(200, meshInfo("<jshis:ARV>" + value + "</jshis:ARV>"));
    QCOMPARE(get(), QString());
    QCOMPARE(FCloser->Texts(), QStringList{u"J-SHIS の地盤増幅率が数値ではありませんでした: "_qs + shown});
}

void TestAmplificationQuery::failure_showsOneMessageAndGivesEmpty_data()
{
    QTest::addColumn<TAnswer>("answer");
    QTest::addColumn<QString>("messagePart");
    QTest::addColumn<int>("requests");

    QTest::newRow("404: the client's message") << TAnswer::arNotFound << u"Not Found"_qs << 1;
    QTest::newRow("302 is an error status, not followed") << TAnswer::arRedirect << u"302"_qs << 1;
    QTest::newRow("connection refused") << TAnswer::arRefused << u"refused"_qs << 0;
    QTest::newRow("answer slower than the time-out") << TAnswer::arSilent << u"秒以内に応答がありませんでした"_qs << 1;
    QTest::newRow("endless body cut off at the limit") << TAnswer::arEndless << u"大きすぎます"_qs << 1;
    QTest::newRow("declared length over the limit") << TAnswer::arDeclaredTooLong << u"大きすぎます"_qs << 1;
}

void TestAmplificationQuery::failure_showsOneMessageAndGivesEmpty()
{
    QFETCH(TAnswer, answer);
    QFETCH(QString, messagePart);
    QFETCH(int, requests);

    const int previousTimeOut = SetArvTimeOut(answer == TAnswer::arSilent ? 300 : 15000);
    const QByteArray value = meshInfo("<jshis:ARV>1.23</jshis:ARV>");
    switch (answer) {
    case TAnswer::arValue:
        break;
    case TAnswer::arNotFound:
        FServer->Answer(404, value);
        break;
    case TAnswer::arRedirect:
        // Following it would find a value at the same server.
        FServer->Answer(302, value, {{"Location", (FServer->Base() + tokyoPath).toLatin1()}});
        break;
    case TAnswer::arRefused: {
        // A port that was just free: nothing listens on it.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        SetJShisApiBase(u"http://127.0.0.1:%1"_qs.arg(port));
        break;
    }
    case TAnswer::arSilent:
        FServer->StaySilent();
        break;
    case TAnswer::arEndless:
        FServer->SendEndlessBody();
        break;
    case TAnswer::arDeclaredTooLong:
        FServer->AnswerWithDeclaredLength(ArvBodyLimit + 1, value);
        break;
    }

    const QString result = get();
    SetArvTimeOut(previousTimeOut);

    QCOMPARE(result, QString());
    QCOMPARE(FCloser->Texts().size(), 1);
    QVERIFY2(FCloser->Texts().constFirst().contains(messagePart), qPrintable(FCloser->Texts().constFirst()));
    QCOMPARE(FCloser->Buttons().constFirst(), QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(FServer->RequestLines().size(), requests);
    if (requests > 0) {
        QCOMPARE(FServer->RequestLines().constFirst(), u"GET "_qs + tokyoPath + u" HTTP/1.1"_qs);
    }
    if (answer == TAnswer::arEndless) {
        // Cut off near the limit, far from the server's own stop.
        QVERIFY2(FServer->EndlessBytesSent() < 16 * ArvBodyLimit,
                 qPrintable(QString::number(FServer->EndlessBytesSent())));
    }
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

void TestAmplificationQuery::input_refusedWithoutRequestOrMessage_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<float>("latitude");
    QTest::addColumn<float>("longitude");
    QTest::addColumn<QString>("position"); // empty: refused, no request

    QTest::newRow("latitude 20 accepted") << 2 << 20.0F << 140.0F << u"140,20"_qs;
    QTest::newRow("latitude 46 accepted") << 2 << 46.0F << 140.0F << u"140,46"_qs;
    QTest::newRow("longitude 122 accepted") << 2 << 35.0F << 122.0F << u"122,35"_qs;
    QTest::newRow("longitude 154 accepted") << 2 << 35.0F << 154.0F << u"154,35"_qs;
    QTest::newRow("19.999999 narrows below 20: refused") << 2 << 19.999999F << 140.0F << QString();
    QTest::newRow("46.000001 narrows to 46: accepted") << 2 << 46.000001F << 140.0F << u"140,46"_qs;
    QTest::newRow("46.000002 narrows above 46: refused") << 2 << 46.000002F << 140.0F << QString();
    QTest::newRow("longitude below 122 refused") << 2 << 35.0F << 121.99999F << QString();
    QTest::newRow("longitude above 154 refused") << 2 << 35.0F << 154.0001F << QString();
    QTest::newRow("version 0 refused") << 0 << 35.5F << 140.0F << QString();
    QTest::newRow("version 3 refused") << 3 << 35.5F << 140.0F << QString();
    QTest::newRow("version 1 accepted") << 1 << 35.5F << 140.0F << u"140,35.5"_qs;
    QTest::newRow("whole and half degrees written plainly") << 2 << 35.5F << 140.0F << u"140,35.5"_qs;
    QTest::newRow("latitude not a number refused")
        << 2 << std::numeric_limits<float>::quiet_NaN() << 140.0F << QString();
    QTest::newRow("longitude not a number refused")
        << 2 << 35.5F << std::numeric_limits<float>::quiet_NaN() << QString();
    QTest::newRow("infinite latitude refused") << 2 << std::numeric_limits<float>::infinity() << 140.0F << QString();
}

void TestAmplificationQuery::input_refusedWithoutRequestOrMessage()
{
    QFETCH(int, version);
    QFETCH(float, latitude);
    QFETCH(float, longitude);
    QFETCH(QString, position);

    FServer->Answer(200, meshInfo("<jshis:ARV>1.23</jshis:ARV>"));
    const QString result = get(version, latitude, longitude);
    QCOMPARE(FCloser->Texts(), QStringList());
    if (position.isEmpty()) {
        QCOMPARE(result, QString());
        QCOMPARE(FServer->RequestLines(), QStringList());
    } else {
        QCOMPARE(result, u"1.23"_qs);
        QCOMPARE(FServer->RequestLines(),
                 QStringList{u"GET /map/api/sstrct/V%1/meshinfo.gml?position=%2&epsg=4326 HTTP/1.1"_qs.arg(version).arg(
                     position)});
    }
}

void TestAmplificationQuery::wait_showsBusyCursorAndLeavesTheWindowUsable()
{
    QLineEdit edit;
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));

    std::optional<Qt::CursorShape> cursorDuringWait;
    FServer->SetOnRequest([&cursorDuringWait] {
        if (const QCursor* cursor = QGuiApplication::overrideCursor()) {
            cursorDuringWait = cursor->shape();
        }
    });
    FServer->Answer(404, QByteArray());
    QCOMPARE(get(), QString());
    QCOMPARE(cursorDuringWait, std::optional(Qt::WaitCursor));
    QCOMPARE(FCloser->Texts().size(), 1);

    // After the failure and its box the program takes input as before.
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    edit.activateWindow();
    QTest::keyClicks(&edit, u"1.23"_qs);
    QCOMPARE(edit.text(), u"1.23"_qs);
}

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    InstallMessageBox();
    TestAmplificationQuery test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "TestAmplificationQuery.moc"
