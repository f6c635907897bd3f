/*
 * Drives GetARV against an HTTP server on the same machine and checks three things after a call:
 * the returned text, the message boxes shown and the request lines the server received. The slots
 * named init and cleanup surround every data row, giving it a new server, a new box closer and a
 * default query pointed at that server. A test slot first sets the server's behaviour, then calls
 * get(), which returns only once the answer or failure is settled. Boxes that open meanwhile are
 * closed by a timer, since nobody is there to press a button. The main function installs the
 * message box and busy cursor before the tests run.
 */
#include "app/ErrorBox.h"
#include "location/AmplificationQuery.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QHostAddress>
#include <QLineEdit>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include "tests/support/LocalHttpServer.h"

namespace {
// The request the form makes for 139.6917 E, 35.6895 N: the model the build names, the
// coordinates as their 32-bit values.
const QString tokyoPath =
    QStringLiteral("/map/api/sstrct/V%1/meshinfo.gml?position=139.691696166992,35.6894989013672&epsg=4326")
        .arg(JShisModelVersion());

// Wraps arvPart in a complete reply of the service. The part goes in byte for byte, without
// escaping or checking, so a row can pass unbalanced tags, bad UTF-8 or a NUL and have exactly
// those bytes reach the reader.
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
    // Polls from a timer because a modal box blocks its caller in an event loop of its own. The
    // timer still fires inside that loop, so a box raised during get() is closed from within and
    // get() can return.
    TMessageBoxCloser()
    {
        FTimer.setInterval(20);
        // The lambda holds a bare this, which is sound because FTimer is a member: destroying the
        // closer destroys the timer and with it the connection.
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            // With no modal widget open the cast gets null and the tick does nothing. A modal
            // widget that is not a QMessageBox is left open and not recorded.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                // Text and buttons are recorded before done(), which ends the box's loop and hands
                // control back to the code that owns the box. Both lists grow together, so the
                // same index in each means the same box.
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

// The ways the server, or the address asked, can treat the query in the failure test. The switch
// there turns each one into a server setting or another ApiBase.
enum class TAnswer
{
    arValue,
    arNotFound,
    arRedirect,
    arRefused,
    arHostNotFound,
    arSilent,
    arEndless,
    arDeclaredTooLong,
    arClosedWithoutAnswer,
    arCutInsideElement,
    arCutAfterElement
};
} // namespace

// Makes the enum known to Qt's meta-type system, which addColumn and QFETCH use to store a column
// and check its type. The macro specialises a Qt template, so it has to stand outside the unnamed
// namespace.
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
    void framing_bodyReadAsTheHeadersSay_data();
    void framing_bodyReadAsTheHeadersSay();
    void https_answerOverTlsOnlyFromATrustedServer_data();
    void https_answerOverTlsOnlyFromATrustedServer();
    void input_refusedWithoutRequestOrMessage_data();
    void input_refusedWithoutRequestOrMessage();
    void wait_showsBusyCursorAndLeavesTheWindowUsable();

private:
    // The form asks for the model the build names, with the narrowed coordinates.
    QString get(int version = JShisModelVersion(), float latitude = 35.6895F, float longitude = 139.6917F) const
    {
        // Latitude goes before longitude here, while the request's position has longitude first.
        // The defaults are floats: 139.6917F is really 139.691696166992 and 35.6895F is
        // 35.6894989013672, the digits tokyoPath expects.
        return GetARV(FQuery, version, latitude, longitude);
    }

    std::unique_ptr<TLocalHttpServer> FServer;
    std::unique_ptr<TMessageBoxCloser> FCloser;
    TJShisQueryRec FQuery; // the local server's, unless a case asks elsewhere
};

// Qt Test calls this before each data row, so the counts of requests and boxes start from zero and
// a row can compare them with exact numbers.
void TestAmplificationQuery::init()
{
    FServer = std::make_unique<TLocalHttpServer>();
    FCloser = std::make_unique<TMessageBoxCloser>();
    // Drops what the previous row changed, such as the 300 ms time-out or the address of a closed
    // port, before the new server's address is set.
    FQuery = TJShisQueryRec();
    FQuery.ApiBase = FServer->Base();
}

// Runs after a row even when a QCOMPARE in it failed and returned early, so no timer or server
// lasts into the next row.
void TestAmplificationQuery::cleanup()
{
    FCloser.reset();
    FServer.reset();
}

// Rows pair a body with the text expected from it. An empty expected string stands for an answer
// without a usable element, which is a normal outcome and not a failure.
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
    // The two stray bytes stand before the element, in the middle of the body, so they are neither
    // a mark nor part of the number.
    QTest::newRow("malformed UTF-8 does not fail") << meshInfo("\xFF\xFE<jshis:ARV>1.23</jshis:ARV>") << u"1.23"_qs;
    // Both tags are present but no closing tag follows the opening one, so finding each of them
    // somewhere in the text is not enough.
    QTest::newRow("closing tag before opening tag") << meshInfo("</jshis:ARV>1.23<jshis:ARV>") << QString();
    QTest::newRow("opening tag, no closing tag") << meshInfo("<jshis:ARV>1.23") << QString();
    QTest::newRow("closing tag, no opening tag") << meshInfo("1.23</jshis:ARV>") << QString();
    QTest::newRow("empty element") << meshInfo("<jshis:ARV></jshis:ARV>") << QString();
    QTest::newRow("no element") << meshInfo("") << QString();
    QTest::newRow("empty body") << QByteArray() << QString();

    // Spaces after the document fill the body to exactly ArvBodyLimit bytes, which must still be
    // read. The failure test takes the other side of the border with a declared length of
    // ArvBodyLimit + 1.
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
    // Even the rows with an empty result expect no box: a missing value is reported by the empty
    // string alone.
    QCOMPARE(FCloser->Texts(), QStringList());
    // Comparing the whole list proves both the exact path and that the query was sent once.
    QCOMPARE(FServer->RequestLines(), QStringList{u"GET "_qs + tokyoPath + u" HTTP/1.1"_qs});
}

// Values that stand in a proper element but are not plain decimal numbers. Some of them, such as
// 1e3 and NaN, would pass a general number parser, so these rows hold the accepted form to digits
// with one decimal point.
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
    // The length 4 counts the three characters and the NUL. Without it QByteArray would stop at
    // the NUL and the row would send a valid 1.2.
    QTest::newRow("a NUL after the number, shown by its code") << QByteArray("1.2\0", 4) << u"1.2<U+0000>"_qs;
    // One LF is sent but CR and LF are shown, so line breaks have become CR LF by the time the
    // message spells out control characters.
    QTest::newRow("two lines") << QByteArray("1.2\n3.4") << u"1.2<U+000d><U+000a>3.4"_qs;
}

void TestAmplificationQuery::notANumber_serviceWordShownOnceGivesEmpty()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, shown);
    FServer->Answer(200, meshInfo("<jshis:ARV>" + value + "</jshis:ARV>"));
    QCOMPARE(get(), QString());
    QCOMPARE(FCloser->Texts(), QStringList{u"J-SHIS の地盤増幅率が数値ではありませんでした: 「"_qs + shown + u"」"_qs});
}

// The requests column counts the request lines the server must have seen: 0 where no connection to
// it comes about, 1 elsewhere, which also rules out a silent retry.
void TestAmplificationQuery::failure_showsOneMessageAndGivesEmpty_data()
{
    QTest::addColumn<TAnswer>("answer");
    QTest::addColumn<QString>("messagePart");
    QTest::addColumn<int>("requests");

    QTest::newRow("404: the status in Japanese")
        << TAnswer::arNotFound << u"J-SHIS が値を返さず、エラー (HTTP 状態 404 Not Found) を返しました。"_qs << 1;
    QTest::newRow("302 is an error status, not followed") << TAnswer::arRedirect << u"状態 302"_qs << 1;
    QTest::newRow("connection refused in Japanese")
        << TAnswer::arRefused << u"J-SHIS のサーバー 127.0.0.1 に接続を拒否されました。"_qs << 0;
    QTest::newRow("host not found in Japanese")
        << TAnswer::arHostNotFound << u"J-SHIS のサーバー no-such-host.invalid が見つかりません。"_qs << 0;
    QTest::newRow("answer slower than the time-out") << TAnswer::arSilent << u"秒以内に応答がありませんでした"_qs << 1;
    QTest::newRow("endless body cut off at the limit") << TAnswer::arEndless << u"大きすぎます"_qs << 1;
    QTest::newRow("declared length over the limit") << TAnswer::arDeclaredTooLong << u"大きすぎます"_qs << 1;
    // Qt would send the query again on a new connection; the service is asked once.
    QTest::newRow("closed without an answer: asked once")
        << TAnswer::arClosedWithoutAnswer << u"J-SHIS のサーバー 127.0.0.1 が応答せずに接続を切りました。"_qs << 1;
    // A status of 200 does not make a cut-off body an answer, wherever the cut falls.
    QTest::newRow("cut off inside the element after a 200 status")
        << TAnswer::arCutInsideElement << u"J-SHIS のサーバー 127.0.0.1 が応答の途中で接続を切りました。"_qs << 1;
    QTest::newRow("cut off after the element after a 200 status")
        << TAnswer::arCutAfterElement << u"J-SHIS のサーバー 127.0.0.1 が応答の途中で接続を切りました。"_qs << 1;
}

void TestAmplificationQuery::failure_showsOneMessageAndGivesEmpty()
{
    QFETCH(TAnswer, answer);
    QFETCH(QString, messagePart);
    QFETCH(int, requests);

    if (answer == TAnswer::arSilent) {
        // Keeps the wait for a silent server short. The value lasts for this row only, as init()
        // makes a new query.
        FQuery.TimeOut = std::chrono::milliseconds(300);
    }
    // Error answers carry a readable value too. Code that looked at the body despite the status
    // would return 1.23 and fail the comparison with the empty string.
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
        // No port is given, so the system picks a free one. Its number must be read before
        // close(), after which the server no longer has it.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        FQuery.ApiBase = u"http://127.0.0.1:%1"_qs.arg(port);
        break;
    }
    case TAnswer::arHostNotFound:
        // The reserved top-level name never resolves.
        FQuery.ApiBase = u"http://no-such-host.invalid"_qs;
        break;
    case TAnswer::arSilent:
        FServer->StaySilent();
        break;
    case TAnswer::arEndless:
        FServer->SendEndlessBody();
        break;
    case TAnswer::arDeclaredTooLong:
        // Only the declaration is over the limit, by one byte. The body passed along is the
        // ordinary short one, so the refusal has to come from the header.
        FServer->AnswerWithDeclaredLength(ArvBodyLimit + 1, value);
        break;
    case TAnswer::arClosedWithoutAnswer:
        FServer->CloseWithoutAnswer();
        break;
    case TAnswer::arCutInsideElement:
        // The declared length is that of the whole body, but the bytes stop two characters into
        // the number, after "1.".
        FServer->AnswerWithDeclaredLength(value.size(), value.left(value.indexOf("1.23") + 2), true);
        break;
    case TAnswer::arCutAfterElement:
        // The whole document arrives, element and all, yet 100 declared bytes are missing. Finding
        // a complete element must not hide the broken transfer.
        FServer->AnswerWithDeclaredLength(value.size() + 100, value, true);
        break;
    }

    const QString result = get();

    QCOMPARE(result, QString());
    // Exactly one box for a failure; the checks below take the first entry of the lists and rely
    // on this one having passed.
    QCOMPARE(FCloser->Texts().size(), 1);
    QVERIFY2(FCloser->Texts().constFirst().contains(messagePart), qPrintable(FCloser->Texts().constFirst()));
    QCOMPARE(FCloser->Buttons().constFirst(), QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(FServer->RequestLines().size(), requests);
    // The guard is needed because constFirst() must not be called on an empty list, which is what
    // the rows with 0 requests leave.
    if (requests > 0) {
        QCOMPARE(FServer->RequestLines().constFirst(), u"GET "_qs + tokyoPath + u" HTTP/1.1"_qs);
    }
    if (answer == TAnswer::arEndless) {
        // Cut off near the limit, far from the server's own stop.
        QVERIFY2(FServer->EndlessBytesSent() < 16 * ArvBodyLimit,
                 qPrintable(QString::number(FServer->EndlessBytesSent())));
    }
    // A failure must also take the busy cursor away again; one left behind would show here as a
    // non-null override.
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

// Rows give the reply as raw bytes, so the status line, headers and chunk marks are under the
// test's control. They separate a body that has properly ended from one that merely stopped.
void TestAmplificationQuery::framing_bodyReadAsTheHeadersSay_data()
{
    QTest::addColumn<QByteArray>("answer"); // the bytes on the wire
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message"); // a part of it; empty: none

    const QByteArray body = meshInfo("<jshis:ARV>1.23</jshis:ARV>");
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\n";
    // Writes one chunk: the size in hexadecimal, CR LF, the bytes, CR LF. A part of 26 bytes is
    // thus headed 1a.
    const auto chunk = [](const QByteArray& bytes) {
        return QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n";
    };
    // Two characters into the number, so the first chunk ends with "1." and the second starts with
    // "23". The value is right only if the chunks are joined before the element is looked for.
    const qsizetype cut = body.indexOf("1.23") + 2;
    const QString cutOff = u"J-SHIS のサーバー 127.0.0.1 が応答の途中で接続を切りました。"_qs;

    QTest::newRow("declared length") << head + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body
                                     << u"1.23"_qs << QString();
    // Without a length or chunks the closing of the connection is the regular end of the body, so
    // here, unlike in the cut-off rows, it is no error.
    QTest::newRow("no length: the close ends the body") << head + "\r\n" + body << u"1.23"_qs << QString();
    QTest::newRow("chunks, the element split between them")
        << head + "Transfer-Encoding: chunked\r\n\r\n" + chunk(body.left(cut)) + chunk(body.mid(cut)) + "0\r\n\r\n"
        << u"1.23"_qs << QString();
    // What follows the semicolon in a size line is an extension and the Expires line after the
    // last chunk is a trailer; neither may end up in the body or upset the size.
    QTest::newRow("chunk extensions and a trailer")
        << head + "Transfer-Encoding: chunked\r\n\r\n" + QByteArray::number(body.size(), 16) + ";x=1\r\n" + body
               + "\r\n0\r\nExpires: 0\r\n\r\n"
        << u"1.23"_qs << QString();
    // A 100 reply is only provisional. The reader has to pass over it and take status and headers
    // from the 200 that follows.
    QTest::newRow("an interim 100 before the answer") << "HTTP/1.1 100 Continue\r\n\r\n" + head + "Content-Length: "
                                                             + QByteArray::number(body.size()) + "\r\n\r\n" + body
                                                      << u"1.23"_qs << QString();
    // The chunk holds the whole document, but the closing chunk of size 0 never comes, so the body
    // counts as cut off.
    QTest::newRow("chunks cut off before the last")
        << head + "Transfer-Encoding: chunked\r\n\r\n" + chunk(body) << QString() << cutOff;
    QTest::newRow("cut off inside the headers") << QByteArray("HTTP/1.1 200 OK\r\nContent-Ty") << QString() << cutOff;
    QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH_9.2\r\n") << QString()
                              << u"J-SHIS の応答を読めませんでした"_qs;
    QTest::newRow("a length that is no number")
        << head + "Content-Length: many\r\n\r\n" + body << QString() << u"J-SHIS の応答を読めませんでした"_qs;
    // The size line alone announces one byte more than the limit, while the bytes behind it are
    // few. This is the chunked counterpart of a Content-Length that is too large.
    QTest::newRow("chunks declaring more than the limit")
        << head + "Transfer-Encoding: chunked\r\n\r\n" + QByteArray::number(ArvBodyLimit + 1, 16) + "\r\n" + body
        << QString() << u"大きすぎます"_qs;
}

void TestAmplificationQuery::framing_bodyReadAsTheHeadersSay()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, value);
    QFETCH(QString, message);
    FServer->AnswerRaw(answer);
    QCOMPARE(get(), value);
    // One request in the broken cases as well: a reply that cannot be read is not asked for again.
    QCOMPARE(FServer->RequestLines().size(), 1);
    if (message.isEmpty()) {
        QCOMPARE(FCloser->Texts(), QStringList());
    } else {
        QCOMPARE(FCloser->Texts().size(), 1);
        QVERIFY2(FCloser->Texts().constFirst().contains(message), qPrintable(FCloser->Texts().constFirst()));
    }
}

void TestAmplificationQuery::https_answerOverTlsOnlyFromATrustedServer_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::newRow("a server whose certificate is trusted: the answer is read") << true;
    QTest::newRow("an untrusted certificate: no request, one message") << false;
}

void TestAmplificationQuery::https_answerOverTlsOnlyFromATrustedServer()
{
    QFETCH(bool, trusted);
    // The service is reached over TLS: a local server with a certificate for 127.0.0.1. The
    // fixture in tls/ is self-signed, for localhost and 127.0.0.1, valid 2000-2100, made with
    // openssl for this test alone.
    const QString folder = QStringLiteral(PELMOR_TEST_DATA "/tls/");
    QFile certificateFile(folder + u"localhost.crt"_qs);
    QFile keyFile(folder + u"localhost.key"_qs);
    QVERIFY(certificateFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
    const QSslCertificate certificate(certificateFile.readAll());
    // QSslCertificate reports unreadable data by being null and not by an error, so a damaged
    // fixture is caught here and not later as a puzzling handshake failure.
    QVERIFY(!certificate.isNull());
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificate);
    tls.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
    // A second server, speaking TLS, takes the place of FServer for this test. Request lines are
    // therefore checked on it, while the boxes still come from FCloser.
    TLocalHttpServer server(tls);
    server.Answer(200, meshInfo("<jshis:ARV>1.23</jshis:ARV>"));
    FQuery.ApiBase = server.Base();

    // Taken before the default is changed, as both the guard below and the configuration with the
    // fixture start from it.
    const QSslConfiguration system = QSslConfiguration::defaultConfiguration();
    // The default configuration belongs to the whole process. The guard puts it back even when a
    // QCOMPARE returns early; otherwise the certificate trusted in the first row would still be
    // trusted in the second, which expects a refusal.
    const auto restore = qScopeGuard([&system] {
        QSslConfiguration::setDefaultConfiguration(system);
    });
    if (trusted) {
        QSslConfiguration withFixture = system;
        // Adds the self-signed certificate to the authorities already there. TJShisQueryRec is
        // given only the address here, so trust is set through the process default.
        withFixture.addCaCertificate(certificate);
        QSslConfiguration::setDefaultConfiguration(withFixture);
    }
    const QString result = get();
    if (trusted) {
        QCOMPARE(result, u"1.23"_qs);
        QCOMPARE(FCloser->Texts(), QStringList());
        QCOMPARE(server.RequestLines(), QStringList{u"GET "_qs + tokyoPath + u" HTTP/1.1"_qs});
    } else {
        QCOMPARE(result, QString());
        QCOMPARE(FCloser->Texts().size(), 1);
        QVERIFY2(FCloser->Texts().constFirst().contains(
                     u"J-SHIS のサーバー 127.0.0.1 と安全な接続を確立できませんでした。"_qs),
                 qPrintable(FCloser->Texts().constFirst()));
        // The handshake fails before any HTTP is sent, so the server sees no request line, and the
        // coordinates have not left the program.
        QCOMPARE(server.RequestLines(), QStringList());
    }
}

// The borders are inclusive: latitude 20 to 46, longitude 122 to 154, version 1 to 4. The position
// column holds the text expected in the request, longitude first.
void TestAmplificationQuery::input_refusedWithoutRequestOrMessage_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<float>("latitude");
    QTest::addColumn<float>("longitude");
    QTest::addColumn<QString>("position"); // empty: refused, no request

    const int version = JShisModelVersion();
    QTest::newRow("latitude 20 accepted") << version << 20.0F << 140.0F << u"140,20"_qs;
    QTest::newRow("latitude 46 accepted") << version << 46.0F << 140.0F << u"140,46"_qs;
    QTest::newRow("longitude 122 accepted") << version << 35.0F << 122.0F << u"122,35"_qs;
    QTest::newRow("longitude 154 accepted") << version << 35.0F << 154.0F << u"154,35"_qs;
    // The check works on the 32-bit value. Just below 20 floats lie about 0.0000019 apart, so
    // 19.999999 becomes 19.9999981, which is outside.
    QTest::newRow("19.999999 narrows below 20: refused") << version << 19.999999F << 140.0F << QString();
    // Just above 46 floats lie about 0.0000038 apart. 46.000001 is nearer to 46 and becomes it,
    // while 46.000002 in the next row is nearer to 46.0000038 and falls outside.
    QTest::newRow("46.000001 narrows to 46: accepted") << version << 46.000001F << 140.0F << u"140,46"_qs;
    QTest::newRow("46.000002 narrows above 46: refused") << version << 46.000002F << 140.0F << QString();
    QTest::newRow("longitude below 122 refused") << version << 35.0F << 121.99999F << QString();
    QTest::newRow("longitude above 154 refused") << version << 35.0F << 154.0001F << QString();
    QTest::newRow("version 0 refused") << 0 << 35.5F << 140.0F << QString();
    QTest::newRow("version 5 refused") << 5 << 35.5F << 140.0F << QString();
    QTest::newRow("version -4 refused") << -4 << 35.5F << 140.0F << QString();
    QTest::newRow("version 1 (2005-2008 maps) asked") << 1 << 35.5F << 140.0F << u"140,35.5"_qs;
    QTest::newRow("version 2 (2009 maps, 250 m mesh) asked") << 2 << 35.5F << 140.0F << u"140,35.5"_qs;
    QTest::newRow("version 3 (2014) asked") << 3 << 35.5F << 140.0F << u"140,35.5"_qs;
    QTest::newRow("version 4 (2020) asked") << 4 << 35.5F << 140.0F << u"140,35.5"_qs;
    QTest::newRow("whole and half degrees written plainly") << version << 35.5F << 140.0F << u"140,35.5"_qs;
    // Comparisons with NaN are false, so a check that only asks whether a value is below the
    // minimum or above the maximum would let it through. Both coordinates have a row for this.
    QTest::newRow("latitude not a number refused")
        << 2 << std::numeric_limits<float>::quiet_NaN() << 140.0F << QString();
    QTest::newRow("longitude not a number refused")
        << 2 << 35.5F << std::numeric_limits<float>::quiet_NaN() << QString();
    QTest::newRow("infinite latitude refused")
        << version << std::numeric_limits<float>::infinity() << 140.0F << QString();
}

void TestAmplificationQuery::input_refusedWithoutRequestOrMessage()
{
    QFETCH(int, version);
    QFETCH(float, latitude);
    QFETCH(float, longitude);
    QFETCH(QString, position);

    // The server is ready with a good value in the refused rows too, so a query sent by mistake
    // would show as 1.23 and as a request line.
    FServer->Answer(200, meshInfo("<jshis:ARV>1.23</jshis:ARV>"));
    const QString result = get(version, latitude, longitude);
    // Holds for accepted and refused rows alike: input out of range gives the empty string
    // quietly, unlike a failure of the service.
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
    // The window must be on screen before the wait starts, so that the typing at the end tests a
    // window that was open throughout.
    QVERIFY(QTest::qWaitForWindowExposed(&edit));

    // Stays empty if no request arrives or no override cursor is set at that moment, so the
    // comparison below fails in both cases.
    std::optional<Qt::CursorShape> cursorDuringWait;
    // The server calls this when the request reaches it, which is while get() is still waiting,
    // the only time the busy cursor can be observed.
    FServer->SetOnRequest([&cursorDuringWait] {
        if (const QCursor* cursor = QGuiApplication::overrideCursor()) {
            cursorDuringWait = cursor->shape();
        }
    });
    // An error status leads through the message box as well, so cursor and window are checked
    // after the longest way out of get().
    FServer->Answer(404, QByteArray());
    QCOMPARE(get(), QString());
    QCOMPARE(cursorDuringWait, std::optional(Qt::WaitCursor));
    QCOMPARE(FCloser->Texts().size(), 1);

    // After the failure and its box the program takes input as before.
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    // A box still open would keep input from the edit field, so this is settled before the typing.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    edit.activateWindow();
    QTest::keyClicks(&edit, u"1.23"_qs);
    QCOMPARE(edit.text(), u"1.23"_qs);
}

// Written out in place of Qt Test's ready-made main because the two installs must come after the
// QApplication exists and before the first test, which counts boxes and looks at the cursor.
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    InstallMessageBox();
    InstallBusyCursor();
    TestAmplificationQuery test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "TestAmplificationQuery.moc"
