/*
 * Asks the J-SHIS service for the ground amplification factor at a position and returns it as
 * text, or a Japanese message saying what failed. The GetARV and AskARV variants all lead to the
 * AskARV that takes a query record, which checks the ranges, builds the address, calls fetch and
 * picks the number out of the XML. fetch holds its caller in a nested event loop while socket and
 * timer slots fill its local variables, then turns those into a body or a failure. GetARV shows
 * the failure message itself; AskARV leaves that to its caller.
 */
#include "location/AmplificationQuery.h"

#include "common/Messages.h"
#include "common/NestedWait.h"
#include "common/NumberFormat.h"
#include "common/TextFile.h"
#include "common/TextRules.h"
#include "location/HttpAnswerReader.h"
#include "location/PlaceCheck.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QSslSocket>
#include <QStringList>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <optional>

namespace {
QString secondsText(std::chrono::milliseconds time)
{
    // Dividing as long double keeps the fraction: 1500 ms is passed on as 1.5, not 1.
    return FloatToText(static_cast<long double>(time.count()) / 1000);
}

// What failed, in the user's words; Qt's own texts are English ("Host ... not found").
QString networkFailureText(QAbstractSocket::SocketError error, const QUrl& url)
{
    const QString host = url.host();
    QString what;
    switch (error) {
    case QAbstractSocket::HostNotFoundError:
        what =
            QStringLiteral("J-SHIS のサーバー %1 が見つかりません。ネットワークへの接続を確かめてください。").arg(host);
        break;
    case QAbstractSocket::ConnectionRefusedError:
        what = QStringLiteral("J-SHIS のサーバー %1 に接続を拒否されました。").arg(host);
        break;
    // fetch passes this code itself for an answer that was cut short; its error slot does not
    // store it.
    case QAbstractSocket::RemoteHostClosedError:
        what = QStringLiteral("J-SHIS のサーバー %1 が応答の途中で接続を切りました。").arg(host);
        break;
    case QAbstractSocket::SocketTimeoutError:
        what = QStringLiteral("J-SHIS のサーバー %1 から時間内に応答がありませんでした。").arg(host);
        break;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        what = QStringLiteral("J-SHIS のサーバー %1 と安全な接続を確立できませんでした。").arg(host);
        break;
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::SocketAccessError:
    case QAbstractSocket::SocketResourceError:
    case QAbstractSocket::UnknownSocketError:
        what = QStringLiteral("ネットワークに接続できないため、J-SHIS に問い合わせできませんでした。");
        break;
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyNotFoundError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
    case QAbstractSocket::ProxyAuthenticationRequiredError:
    case QAbstractSocket::ProxyProtocolError:
        what = QStringLiteral("プロキシを通して J-SHIS に接続できませんでした。");
        break;
    default:
        what = QStringLiteral("J-SHIS への問い合わせに失敗しました (エラー番号 %1)。").arg(int(error));
        break;
    }
    return what + QStringLiteral("(%1)").arg(url.toString());
}

// One GET of url. Returns the body, or the failure's message for the user.
struct TFetchRec
{
    // Filled only when Failure is empty. An empty Body without a Failure is a 2xx answer that
    // carried no content.
    QByteArray Body;
    std::optional<QString> Failure;
    TArvFailureKind Kind = TArvFailureKind::afNone;
};

// One HTTP/1.1 GET on a connection of its own, sent once. Qt's HTTP client would send a GET
// again, on a new connection, when the server closes the first without answering; the service
// is asked once. Only the Host header goes with the request and redirects are not followed.
TFetchRec fetch(const QUrl& url, std::chrono::milliseconds timeOut)
{
    TFetchRec result;
    const bool secure = url.scheme() == QLatin1String("https");
    std::unique_ptr<QTcpSocket> socket = secure ? std::make_unique<QSslSocket>() : std::make_unique<QTcpSocket>();
    const quint16 port = quint16(url.port(secure ? 443 : 80));
    const QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    // port() without a default is -1 when the URL names none, and then the Host header carries the
    // name alone.
    const QByteArray hostHeader =
        url.host(QUrl::FullyEncoded).toLatin1() + (url.port() >= 0 ? ':' + QByteArray::number(port) : QByteArray());
    // "Connection: close" asks the server to hang up after its answer; the slots below pass that
    // closing on to the reader, which needs it for a body sent without a length.
    const QByteArray request = "GET " + (target.isEmpty() ? QByteArray("/") : target)
                               + " HTTP/1.1\r\nHost: " + hostHeader + "\r\nConnection: close\r\n\r\n";

    // The wait keeps the windows painted; the busy cursor tells the user why they take no input.
    const TBusyScope busy;
    THttpAnswerReader answer(ArvBodyLimit);
    std::optional<QAbstractSocket::SocketError> socketError;
    bool timedOut = false;
    bool ended = false;
    TNestedWait wait(QEventLoop::ExcludeUserInputEvents);
    QTimer timer;
    timer.setSingleShot(true);
    // ended is set before the wake so that the condition given to Until already holds when it is
    // looked at again. Several slots may call this for one request, which does no harm, as the
    // flag only ever goes to true.
    const auto finish = [&] {
        ended = true;
        wait.Wake();
    };
    const auto sendRequest = [&] {
        socket->write(request);
    };
    // The slots use the locals above: their connections end before those do, however the wait ends.
    QObject slotContext;
    QObject::connect(socket.get(), &QTcpSocket::readyRead, &slotContext, [&] {
        answer.Feed(socket->readAll());
        if (answer.Finished()) {
            finish();
        }
    });
    QObject::connect(socket.get(), &QTcpSocket::disconnected, &slotContext, [&] {
        // Bytes still in the socket's buffer are fed before Closed, otherwise the reader would see
        // the end ahead of the last data.
        answer.Feed(socket->readAll());
        answer.Closed();
        finish();
    });
    QObject::connect(socket.get(), &QTcpSocket::errorOccurred, &slotContext, [&](QAbstractSocket::SocketError error) {
        // The server's closing is read by the answer: it ends a body that runs to the end.
        if (error == QAbstractSocket::RemoteHostClosedError) {
            answer.Feed(socket->readAll());
            answer.Closed();
        } else if (!socketError) {
            // Only the first error is kept, so a follow-up error cannot replace the cause in the
            // message.
            socketError = error;
        }
        finish();
    });
    QObject::connect(&timer, &QTimer::timeout, &slotContext, [&] {
        timedOut = true;
        finish();
    });
    if (auto* sslSocket = qobject_cast<QSslSocket*>(socket.get())) {
        // For TLS the request waits for encrypted, which follows the handshake; connected is
        // emitted earlier, before the channel is protected.
        QObject::connect(sslSocket, &QSslSocket::encrypted, &slotContext, sendRequest);
        sslSocket->connectToHostEncrypted(url.host(), port);
    } else {
        QObject::connect(socket.get(), &QTcpSocket::connected, &slotContext, sendRequest);
        socket->connectToHost(url.host(), port);
    }
    // Started once and not restarted by arriving data, so the limit covers name lookup,
    // connection, handshake and the whole answer together.
    timer.start(timeOut);
    wait.Until([&ended] {
        return ended;
    });
    timer.stop();
    // This is QObject::disconnect, which detaches the slots and does not close the connection. It
    // comes before abort because abort can emit disconnected, and that slot would feed and close
    // the reader again after the wait has ended.
    socket->disconnect();
    socket->abort();

    const QString address = url.toString();
    // The order of these tests decides the message. A timeout wins even when part of an answer has
    // arrived, the reader's own verdict comes before a socket error, and completeness is checked
    // before the status, so a truncated 200 or 500 counts as cut off.
    if (timedOut) {
        result.Kind = TArvFailureKind::afUnreachable;
        result.Failure =
            QStringLiteral("J-SHIS から %1 秒以内に応答がありませんでした。(%2)").arg(secondsText(timeOut), address);
    } else if (answer.State() == THttpAnswerReader::TState::rsTooLarge) {
        result.Kind = TArvFailureKind::afAnswer;
        // The address goes in last, here and in the other messages: a percent escape in it, such
        // as %20, would be taken for a place marker by a later arg.
        result.Failure =
            QStringLiteral("J-SHIS の応答が大きすぎます (%1 バイトを超えました)。(%2)").arg(ArvBodyLimit).arg(address);
    } else if (answer.State() == THttpAnswerReader::TState::rsMalformed) {
        result.Kind = TArvFailureKind::afAnswer;
        result.Failure =
            QStringLiteral("J-SHIS の応答を読めませんでした (HTTP の応答ではありません)。(%1)").arg(address);
    } else if (socketError) {
        result.Kind = TArvFailureKind::afUnreachable;
        result.Failure = networkFailureText(*socketError, url);
    } else if (answer.Nothing()) {
        result.Kind = TArvFailureKind::afUnreachable;
        result.Failure =
            QStringLiteral("J-SHIS のサーバー %1 が応答せずに接続を切りました。(%2)").arg(url.host(), address);
    } else if (!answer.Complete()) {
        // Cut off, after a good status or not: what arrived is no answer.
        result.Kind = TArvFailureKind::afUnreachable;
        result.Failure = networkFailureText(QAbstractSocket::RemoteHostClosedError, url);
    } else if (answer.Status() < 200 || answer.Status() > 299) {
        // Any status outside 200-299 ends here, and a Location header only changes the wording. A
        // 302 therefore names the new address to the user and yields no body.
        const QString location = QString::fromLatin1(answer.Location());
        result.Kind = TArvFailureKind::afServer;
        result.Failure =
            location.isEmpty()
                ? QStringLiteral("J-SHIS が値を返さず、エラー (HTTP 状態 %1 %2) を返しました。(%3)")
                      .arg(QString::number(answer.Status()), QString::fromLatin1(answer.Reason()), address)
                : QStringLiteral("J-SHIS が状態 %1 で別のアドレス %2 を示しました。転送はたどりません。(%3)")
                      .arg(answer.Status())
                      .arg(location, address);
    } else {
        result.Body = answer.Body();
    }
    return result;
}
} // namespace

int JShisModelVersion()
{
    // A version outside the range stops the build. At run time AskARV would return for it without
    // a message, so the mistake would be hard to notice.
    static_assert(JSHIS_MODEL_VERSION >= FirstJShisModelVersion && JSHIS_MODEL_VERSION <= LastJShisModelVersion,
                  "JShisModelVersion names no version of J-SHIS's model");
    return JSHIS_MODEL_VERSION;
}

QString GetARV(int Version, float Latitude, float Longitude)
{
    return GetARV(TJShisQueryRec(), Version, Latitude, Longitude);
}

QString DefaultJShisApiBase()
{
    // QStringLiteral needs a string literal, so the macro must expand to one.
    return QStringLiteral(JSHIS_API_BASE);
}

QString GetARVAt(const QString& apiBase, int Version, float Latitude, float Longitude)
{
    TJShisQueryRec query;
    // Only the base address is replaced; the time limit keeps the record's default.
    query.ApiBase = apiBase;
    return GetARV(query, Version, Latitude, Longitude);
}

QString GetARV(const TJShisQueryRec& query, int Version, float Latitude, float Longitude)
{
    const TArvAnswerRec answer = AskARV(query, Version, Latitude, Longitude);
    if (answer.Failure) {
        ShowMessage(*answer.Failure);
    }
    // Empty after a failure, but also, without a message, when the position or version is out of
    // range or the answer held no value. Callers that must tell these apart need AskARV.
    return answer.Value;
}

TArvAnswerRec AskARVAt(const QString& apiBase, int Version, float Latitude, float Longitude)
{
    TJShisQueryRec query;
    query.ApiBase = apiBase;
    return AskARV(query, Version, Latitude, Longitude);
}

// Asked is set only once position and version have passed their checks. After that the caller gets
// a Value, or a Failure with its Kind, or neither when the service answered without a value.
TArvAnswerRec AskARV(const TJShisQueryRec& query, int Version, float Latitude, float Longitude)
{
    TArvAnswerRec arv;
    if (!IsInJShisBounds(Latitude, Longitude)) {
        return arv;
    }
    if (Version < FirstJShisModelVersion || Version > LastJShisModelVersion) {
        return arv;
    }
    arv.Asked = true;
    QString result;

    // The narrowed 32-bit values, written with at most 15 significant digits; nothing needs escaping.
    const QString address = query.ApiBase + QStringLiteral("/map/api/sstrct/V") + QString::number(Version)
                            + QStringLiteral("/meshinfo.gml?position=") + FloatToText(double(Longitude)) + u','
                            + FloatToText(double(Latitude)) + QStringLiteral("&epsg=4326");
    // StrictMode rejects a malformed ApiBase instead of repairing it. The host test catches a base
    // without a scheme, which can parse as a valid relative URL; both end here before any
    // connection is made.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        arv.Kind = TArvFailureKind::afServer;
        arv.Failure = QStringLiteral("J-SHIS のアドレス %1 は正しくありません。").arg(address);
        return arv;
    }

    const TFetchRec answer = fetch(url, query.TimeOut);
    if (answer.Failure) {
        arv.Kind = answer.Kind;
        arv.Failure = answer.Failure;
        return arv;
    }

    QByteArray body = answer.Body;
    if (body.startsWith("\xEF\xBB\xBF")) {
        body.remove(0, 3);
    }
    // Malformed sequences become U+FFFD; they do not fail.
    const QStringList lines = SplitLines(QString::fromUtf8(body));
    // Joining the lines again gives CR LF throughout, whichever line breaks the service used.
    QString text;
    for (const QString& line : lines) {
        text += line;
        text += QStringLiteral("\r\n");
    }

    static const QString openTag = QStringLiteral("<jshis:ARV>");
    static const QString closeTag = QStringLiteral("</jshis:ARV>");
    const qsizetype open = text.indexOf(openTag);
    const qsizetype close = text.indexOf(closeTag);
    if (open >= 0 && close >= 0) {
        const qsizetype start = open + openTag.size();
        // Fails for an empty element, where the 11 characters of the opening tag put start at 11
        // and close is also 11, and for a closing tag that stands before the opening one. result
        // then stays empty.
        if (close > start) {
            result = text.mid(start, close - start);
        }
    }
    // A missing or empty element is no failure: the caller sees Asked without Value or Failure. An
    // element holding only blanks is not empty here and goes on to the number check.
    if (result.isEmpty()) {
        return arv;
    }
    // The value goes into presets and the client's settings file: only a number is the factor.
    // Anything else is the service's own word (an error text), shown to the user instead.
    // XML's blanks around it (a pretty-printed answer) are no part of the value.
    static const QRegularExpression blanks(QStringLiteral(R"(\A[ \t\r\n]+|[ \t\r\n]+\z)"));
    // \z is the very end, whereas $ would also accept a line feed after the digits. "1.42" and
    // "-3" match; "1e3", ".5" and "+1" do not.
    static const QRegularExpression decimal(QStringLiteral(R"(\A-?[0-9]+(\.[0-9]+)?\z)"));
    const QString value = QString(result).remove(blanks);
    if (decimal.match(value).hasMatch()) {
        // The service's own digits are passed on without a conversion to float, so "1.50" stays
        // "1.50".
        arv.Value = value;
        return arv;
    }
    arv.Kind = TArvFailureKind::afAnswer;
    // OutsideText cuts the quoted value to its default length and escapes control characters,
    // since the service may have sent anything between the tags.
    arv.Failure = QStringLiteral("J-SHIS の地盤増幅率が数値ではありませんでした: 「%1」").arg(OutsideText(value));
    return arv;
}
