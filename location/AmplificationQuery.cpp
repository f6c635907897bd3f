#include "location/AmplificationQuery.h"

#include "common/Messages.h"
#include "common/NumberFormat.h"
#include "common/TextFile.h"
#include "location/PlaceCheck.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>
#include <QUrl>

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

// The wait keeps the windows painted; the busy cursor tells the user why they take no input.
class TBusyCursor
{
public:
    TBusyCursor()
        : FActive(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
    {
        if (FActive) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        }
    }
    ~TBusyCursor()
    {
        if (FActive) {
            QGuiApplication::restoreOverrideCursor();
        }
    }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
    TBusyCursor(TBusyCursor&&) = delete;
    TBusyCursor& operator=(TBusyCursor&&) = delete;

private:
    bool FActive;
};

// The service's text for a message: control characters shown by their code, and cut short.
QString visibleText(const QString& text)
{
    constexpr qsizetype shownLength = 200;
    QString shown;
    for (const QChar c : text.left(shownLength)) {
        shown += c.category() == QChar::Other_Control
                     ? QStringLiteral("<U+%1>").arg(c.unicode(), 4, 16, QLatin1Char('0'))
                     : QString(c);
    }
    if (text.size() > shownLength) {
        shown += QStringLiteral("…");
    }
    return shown;
}

QString secondsText(int milliseconds)
{
    return FloatToText(static_cast<long double>(milliseconds) / 1000);
}

// What failed, in the user's words; Qt's own texts are English ("Host ... not found").
QString networkFailureText(QNetworkReply::NetworkError error, const QUrl& url)
{
    const QString host = url.host();
    QString what;
    switch (error) {
    case QNetworkReply::HostNotFoundError:
        what = QStringLiteral("J-SHIS のサーバー %1 が見つかりません。ネットワークへの接続を確かめてください。").arg(host);
        break;
    case QNetworkReply::ConnectionRefusedError:
        what = QStringLiteral("J-SHIS のサーバー %1 に接続を拒否されました。").arg(host);
        break;
    case QNetworkReply::RemoteHostClosedError:
        what = QStringLiteral("J-SHIS のサーバー %1 が応答の途中で接続を切りました。").arg(host);
        break;
    case QNetworkReply::TimeoutError:
        what = QStringLiteral("J-SHIS のサーバー %1 から時間内に応答がありませんでした。").arg(host);
        break;
    case QNetworkReply::SslHandshakeFailedError:
        what = QStringLiteral("J-SHIS のサーバー %1 と安全な接続を確立できませんでした。").arg(host);
        break;
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
        what = QStringLiteral("ネットワークに接続できないため、J-SHIS に問い合わせできませんでした。");
        break;
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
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
    QByteArray Body;
    std::optional<QString> Failure;
};

TFetchRec fetch(const QUrl& url)
{
    TFetchRec result;
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    // Qt follows redirects unless told not to; an answer that sends us elsewhere is a failure.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Qt would negotiate HTTP/2 over TLS; the service is asked with HTTP/1.1.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

    TBusyCursor busy;
    QNetworkReply* reply = manager.get(request);
    bool timedOut = false;
    bool tooLarge = false;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);

    const auto stopTooLarge = [&] {
        tooLarge = true;
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, reply, [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > ArvBodyLimit) {
            stopTooLarge();
        }
    });
    // Read as the body arrives, so that an endless answer is cut off at the limit instead of
    // filling memory.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        if (tooLarge || timedOut) {
            return;
        }
        result.Body += reply->read(ArvBodyLimit + 1 - result.Body.size());
        if (result.Body.size() > ArvBodyLimit) {
            stopTooLarge();
        }
    });

    timer.start(timeOutMs());
    if (!reply->isFinished()) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    timer.stop();

    if (!tooLarge && !timedOut) {
        result.Body += reply->read(ArvBodyLimit + 1 - result.Body.size());
        tooLarge = result.Body.size() > ArvBodyLimit || reply->bytesAvailable() > 0;
    }

    if (timedOut) {
        result.Failure = QStringLiteral("J-SHIS から %1 秒以内に応答がありませんでした。(%2)")
                             .arg(secondsText(timeOutMs()), url.toString());
    } else if (tooLarge) {
        result.Failure = QStringLiteral("J-SHIS の応答が大きすぎます (%1 バイトを超えました)。(%2)")
                             .arg(ArvBodyLimit)
                             .arg(url.toString());
    } else if (reply->error() != QNetworkReply::NoError
               && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 0) {
        result.Failure = networkFailureText(reply->error(), url);
    } else {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status < 200 || status > 299) {
            const QString location = reply->header(QNetworkRequest::LocationHeader).toUrl().toString();
            result.Failure =
                location.isEmpty()
                    ? QStringLiteral("J-SHIS が値を返さず、エラー (HTTP 状態 %1 %2) を返しました。(%3)")
                          .arg(QString::number(status),
                               reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString(),
                               url.toString())
                    : QStringLiteral("J-SHIS が状態 %1 で別のアドレス %2 を示しました。転送はたどりません。(%3)")
                          .arg(status)
                          .arg(location, url.toString());
        }
    }
    if (result.Failure) {
        result.Body.clear();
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

QString GetARV(int Version, float Latitude, float Longitude)
{
    QString result;
    if (!IsInJShisBounds(Latitude, Longitude)) {
        return result;
    }
    if (Version != 1 && Version != 2) {
        return result;
    }

    // The narrowed 32-bit values, written with at most 15 significant digits; nothing needs escaping.
    const QString address = apiBase() + QStringLiteral("/map/api/sstrct/V") + QString::number(Version)
                            + QStringLiteral("/meshinfo.gml?position=") + FloatToText(double(Longitude)) + u','
                            + FloatToText(double(Latitude)) + QStringLiteral("&epsg=4326");
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        ShowMessage(QStringLiteral("J-SHIS のアドレス %1 は正しくありません。").arg(address));
        return result;
    }

    const TFetchRec answer = fetch(url);
    if (answer.Failure) {
        ShowMessage(*answer.Failure);
        return result;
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
        return result;
    }
    // The value goes into presets and the client's settings file: only a number is the factor.
    // Anything else is the service's own word (an error text), shown to the user instead.
    // XML's blanks around it (a pretty-printed answer) are no part of the value.
    static const QRegularExpression blanks(QStringLiteral(R"(\A[ \t\r\n]+|[ \t\r\n]+\z)"));
    static const QRegularExpression decimal(QStringLiteral(R"(\A-?[0-9]+(\.[0-9]+)?\z)"));
    const QString value = QString(result).remove(blanks);
    if (decimal.match(value).hasMatch()) {
        return value;
    }
    ShowMessage(QStringLiteral("J-SHIS の地盤増幅率が数値ではありませんでした: %1").arg(visibleText(value)));
    return QString();
}
