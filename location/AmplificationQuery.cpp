#include "location/AmplificationQuery.h"

#include "common/Messages.h"
#include "common/NestedWait.h"
#include "common/NumberFormat.h"
#include "common/TextFile.h"
#include "common/TextRules.h"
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
QString& apiBase()
{
    static QString value = QStringLiteral(JSHIS_API_BASE);
    return value;
}

int& timeOutMs()
{
    static int value = 15000;
    return value;
}

QString secondsText(int milliseconds)
{
    return FloatToText(static_cast<long double>(milliseconds) / 1000);
}

// What failed, in the user's words; Qt's own texts are English ("Host ... not found").
QString networkFailureText(QAbstractSocket::SocketError error, const QUrl& url)
{
    const QString host = url.host();
    QString what;
    switch (error) {
    case QAbstractSocket::HostNotFoundError:
        what = QStringLiteral("J-SHIS のサーバー %1 が見つかりません。ネットワークへの接続を確かめてください。").arg(host);
        break;
    case QAbstractSocket::ConnectionRefusedError:
        what = QStringLiteral("J-SHIS のサーバー %1 に接続を拒否されました。").arg(host);
        break;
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

// The answer of one HTTP/1.1 request, read as its bytes arrive: the status line, the headers,
// then the body as the headers delimit it (a length, chunks, or the end of the connection).
class THttpAnswerReader
{
public:
    enum class TState
    {
        rsStatusLine,
        rsHeaders,
        rsBody,        // as long as the declared length
        rsBodyToClose, // no length: the connection's end ends it
        rsChunkSize,
        rsChunkData,
        rsChunkDataEnd,
        rsTrailer,
        rsDone,
        rsMalformed,
        rsTooLarge,
    };

    // Takes the bytes that arrived.
    void Feed(const QByteArray& bytes)
    {
        FPending += bytes;
        while (step()) {
        }
    }

    // The connection has ended: an answer that runs to the connection's end is complete, any
    // other is cut off (see Complete).
    void Closed()
    {
        if (FState == TState::rsBodyToClose) {
            FState = TState::rsDone;
        }
    }

    TState State() const { return FState; }
    bool Complete() const { return FState == TState::rsDone; }
    bool Finished() const
    {
        return FState == TState::rsDone || FState == TState::rsMalformed || FState == TState::rsTooLarge;
    }
    // Nothing of the answer arrived.
    bool Nothing() const { return FState == TState::rsStatusLine && FHeadBytes == 0 && FPending.isEmpty(); }
    int Status() const { return FStatus; }
    const QByteArray& Reason() const { return FReason; }
    const QByteArray& Location() const { return FLocation; }
    const QByteArray& Body() const { return FBody; }

private:
    // Headers beyond this are no answer of the service.
    static constexpr qsizetype headLimit = 64 * 1024;

    // One line ended by LF (a CR before it dropped); none while the line is incomplete.
    std::optional<QByteArray> takeLine()
    {
        const qsizetype end = FPending.indexOf('\n');
        if (end < 0) {
            if (FPending.size() > headLimit) {
                FState = TState::rsTooLarge;
            }
            return std::nullopt;
        }
        QByteArray line = FPending.left(end);
        FPending.remove(0, end + 1);
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        FHeadBytes += end + 1;
        if (FHeadBytes > headLimit) {
            FState = TState::rsTooLarge;
            return std::nullopt;
        }
        return line;
    }

    void appendBody(const QByteArray& bytes)
    {
        FBody += bytes;
        if (FBody.size() > ArvBodyLimit) {
            FState = TState::rsTooLarge;
        }
    }

    void startBody()
    {
        // An interim answer (100 Continue) is followed by the real one.
        if (FStatus >= 100 && FStatus < 200) {
            FStatus = 0;
            FReason.clear();
            FLocation.clear();
            FChunked = false;
            FLength = -1;
            FState = TState::rsStatusLine;
            return;
        }
        if (FStatus == 204 || FStatus == 304) {
            FState = TState::rsDone;
        } else if (FChunked) {
            FState = TState::rsChunkSize;
        } else if (FLength > ArvBodyLimit) {
            FState = TState::rsTooLarge;
        } else if (FLength >= 0) {
            FState = FLength == 0 ? TState::rsDone : TState::rsBody;
        } else {
            FState = TState::rsBodyToClose;
        }
    }

    // One step of reading; false when more bytes are needed or the answer is finished.
    bool step()
    {
        switch (FState) {
        case TState::rsStatusLine: {
            const std::optional<QByteArray> line = takeLine();
            if (!line) {
                return false;
            }
            static const QRegularExpression statusLine(QStringLiteral(R"(\AHTTP/1\.[01] ([0-9]{3})(?: (.*))?\z)"));
            const QRegularExpressionMatch match = statusLine.match(QString::fromLatin1(*line));
            if (!match.hasMatch()) {
                FState = TState::rsMalformed;
                return false;
            }
            FStatus = match.captured(1).toInt();
            FReason = match.captured(2).toLatin1();
            FState = TState::rsHeaders;
            return true;
        }
        case TState::rsHeaders: {
            const std::optional<QByteArray> line = takeLine();
            if (!line) {
                return false;
            }
            if (line->isEmpty()) {
                startBody();
                return true;
            }
            const qsizetype colon = line->indexOf(':');
            if (colon <= 0) {
                FState = TState::rsMalformed;
                return false;
            }
            const QByteArray name = line->left(colon).trimmed().toLower();
            const QByteArray value = line->mid(colon + 1).trimmed();
            if (name == "content-length") {
                bool ok = false;
                FLength = value.toLongLong(&ok);
                if (!ok || FLength < 0) {
                    FState = TState::rsMalformed;
                    return false;
                }
            } else if (name == "transfer-encoding") {
                FChunked = value.toLower().contains("chunked");
            } else if (name == "location") {
                FLocation = value;
            }
            return true;
        }
        case TState::rsBody: {
            if (FPending.isEmpty()) {
                return false;
            }
            const QByteArray part = FPending.left(FLength - FBody.size());
            FPending.remove(0, part.size());
            appendBody(part);
            if (FState == TState::rsBody && FBody.size() == FLength) {
                FState = TState::rsDone;
            }
            return FState == TState::rsBody && !FPending.isEmpty();
        }
        case TState::rsBodyToClose:
            if (FPending.isEmpty()) {
                return false;
            }
            appendBody(FPending);
            FPending.clear();
            return false;
        case TState::rsChunkSize: {
            const std::optional<QByteArray> line = takeLine();
            if (!line) {
                return false;
            }
            bool ok = false;
            FChunkLeft = line->split(';').constFirst().trimmed().toLongLong(&ok, 16);
            if (!ok || FChunkLeft < 0) {
                FState = TState::rsMalformed;
                return false;
            }
            if (FBody.size() + FChunkLeft > ArvBodyLimit) {
                FState = TState::rsTooLarge;
                return false;
            }
            FState = FChunkLeft == 0 ? TState::rsTrailer : TState::rsChunkData;
            return true;
        }
        case TState::rsChunkData: {
            if (FPending.isEmpty()) {
                return false;
            }
            const QByteArray part = FPending.left(FChunkLeft);
            FPending.remove(0, part.size());
            FChunkLeft -= part.size();
            appendBody(part);
            if (FChunkLeft == 0) {
                FState = TState::rsChunkDataEnd;
            }
            return true;
        }
        case TState::rsChunkDataEnd: {
            const std::optional<QByteArray> line = takeLine();
            if (!line) {
                return false;
            }
            if (!line->isEmpty()) {
                FState = TState::rsMalformed;
                return false;
            }
            FState = TState::rsChunkSize;
            return true;
        }
        case TState::rsTrailer: {
            const std::optional<QByteArray> line = takeLine();
            if (!line) {
                return false;
            }
            if (line->isEmpty()) {
                FState = TState::rsDone;
                return false;
            }
            return true;
        }
        case TState::rsDone:
        case TState::rsMalformed:
        case TState::rsTooLarge:
            return false;
        }
        return false;
    }

    TState FState = TState::rsStatusLine;
    QByteArray FPending;
    qsizetype FHeadBytes = 0;
    int FStatus = 0;
    QByteArray FReason;
    QByteArray FLocation;
    bool FChunked = false;
    qint64 FLength = -1;
    qint64 FChunkLeft = 0;
    QByteArray FBody;
};

// One GET of url. Returns the body, or the failure's message for the user.
struct TFetchRec
{
    QByteArray Body;
    std::optional<QString> Failure;
    TArvFailureKind Kind = TArvFailureKind::afNone;
};

// One HTTP/1.1 GET on a connection of its own, sent once. Qt's HTTP client would send a GET
// again, on a new connection, when the server closes the first without answering; the service
// is asked once. Only the Host header goes with the request and redirects are not followed.
TFetchRec fetch(const QUrl& url)
{
    TFetchRec result;
    const bool secure = url.scheme() == QLatin1String("https");
    std::unique_ptr<QTcpSocket> socket = secure ? std::make_unique<QSslSocket>() : std::make_unique<QTcpSocket>();
    const quint16 port = quint16(url.port(secure ? 443 : 80));
    const QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    const QByteArray hostHeader =
        url.host(QUrl::FullyEncoded).toLatin1() + (url.port() >= 0 ? ':' + QByteArray::number(port) : QByteArray());
    const QByteArray request = "GET " + (target.isEmpty() ? QByteArray("/") : target)
                               + " HTTP/1.1\r\nHost: " + hostHeader + "\r\nConnection: close\r\n\r\n";

    // The wait keeps the windows painted; the busy cursor tells the user why they take no input.
    const TBusyScope busy;
    THttpAnswerReader answer;
    std::optional<QAbstractSocket::SocketError> socketError;
    bool timedOut = false;
    bool ended = false;
    TNestedWait wait(QEventLoop::ExcludeUserInputEvents);
    QTimer timer;
    timer.setSingleShot(true);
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
            socketError = error;
        }
        finish();
    });
    QObject::connect(&timer, &QTimer::timeout, &slotContext, [&] {
        timedOut = true;
        finish();
    });
    if (auto* sslSocket = qobject_cast<QSslSocket*>(socket.get())) {
        QObject::connect(sslSocket, &QSslSocket::encrypted, &slotContext, sendRequest);
        sslSocket->connectToHostEncrypted(url.host(), port);
    } else {
        QObject::connect(socket.get(), &QTcpSocket::connected, &slotContext, sendRequest);
        socket->connectToHost(url.host(), port);
    }
    timer.start(timeOutMs());
    wait.Until([&ended] { return ended; });
    timer.stop();
    socket->disconnect();
    socket->abort();

    const QString address = url.toString();
    if (timedOut) {
        result.Kind = TArvFailureKind::afUnreachable;
        result.Failure = QStringLiteral("J-SHIS から %1 秒以内に応答がありませんでした。(%2)")
                             .arg(secondsText(timeOutMs()), address);
    } else if (answer.State() == THttpAnswerReader::TState::rsTooLarge) {
        result.Kind = TArvFailureKind::afAnswer;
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

QString SetJShisApiBase(const QString& base)
{
    QString previous = apiBase();
    apiBase() = base;
    return previous;
}

int SetArvTimeOut(int milliseconds)
{
    const int previous = timeOutMs();
    timeOutMs() = milliseconds;
    return previous;
}

int JShisModelVersion()
{
    static_assert(JSHIS_MODEL_VERSION >= FirstJShisModelVersion && JSHIS_MODEL_VERSION <= LastJShisModelVersion,
                  "JShisModelVersion names no version of J-SHIS's model");
    return JSHIS_MODEL_VERSION;
}

QString GetARV(int Version, float Latitude, float Longitude)
{
    return GetARVAt(apiBase(), Version, Latitude, Longitude);
}

QString DefaultJShisApiBase()
{
    return QStringLiteral(JSHIS_API_BASE);
}

QString GetARVAt(const QString& apiBase, int Version, float Latitude, float Longitude)
{
    const TArvAnswerRec answer = AskARVAt(apiBase, Version, Latitude, Longitude);
    if (answer.Failure) {
        ShowMessage(*answer.Failure);
    }
    return answer.Value;
}

TArvAnswerRec AskARVAt(const QString& apiBase, int Version, float Latitude, float Longitude)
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
    const QString address = apiBase + QStringLiteral("/map/api/sstrct/V") + QString::number(Version)
                            + QStringLiteral("/meshinfo.gml?position=") + FloatToText(double(Longitude)) + u','
                            + FloatToText(double(Latitude)) + QStringLiteral("&epsg=4326");
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        arv.Kind = TArvFailureKind::afServer;
        arv.Failure = QStringLiteral("J-SHIS のアドレス %1 は正しくありません。").arg(address);
        return arv;
    }

    const TFetchRec answer = fetch(url);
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
        if (close > start) {
            result = text.mid(start, close - start);
        }
    }
    if (result.isEmpty()) {
        return arv;
    }
    // The value goes into presets and the client's settings file: only a number is the factor.
    // Anything else is the service's own word (an error text), shown to the user instead.
    // XML's blanks around it (a pretty-printed answer) are no part of the value.
    static const QRegularExpression blanks(QStringLiteral(R"(\A[ \t\r\n]+|[ \t\r\n]+\z)"));
    static const QRegularExpression decimal(QStringLiteral(R"(\A-?[0-9]+(\.[0-9]+)?\z)"));
    const QString value = QString(result).remove(blanks);
    if (decimal.match(value).hasMatch()) {
        arv.Value = value;
        return arv;
    }
    arv.Kind = TArvFailureKind::afAnswer;
    arv.Failure = QStringLiteral("J-SHIS の地盤増幅率が数値ではありませんでした: 「%1」").arg(OutsideText(value));
    return arv;
}
