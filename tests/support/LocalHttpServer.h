#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

class QSslConfiguration;
class QTcpServer;
class QTcpSocket;

// A small HTTP/1.1 server on 127.0.0.1, standing in for J-SHIS in the tests. It answers
// every request the same configured way and records the request lines it saw. It runs on the
// test's thread: the query's own wait lets it serve.
class TLocalHttpServer : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TLocalHttpServer)

public:
    enum class TMode
    {
        hmAnswer,  // status line, headers and the whole body, then the connection closes
        hmSilent,  // reads the request and never answers
        hmEndless, // a 200 answer whose body never ends (no length given)
        hmClose,   // reads the request and closes the connection without a word
        hmRaw,     // the given bytes as they are (status line, headers and body), then the close
    };

    explicit TLocalHttpServer(QObject* parent = nullptr);
    // Over TLS with the configuration's certificate and key.
    TLocalHttpServer(const QSslConfiguration& tls, QObject* parent = nullptr);
    ~TLocalHttpServer() override;

    // "http://127.0.0.1:<port>", or "https://..." over TLS
    QString Base() const;

    void Answer(int status, const QByteArray& body, const QList<QPair<QByteArray, QByteArray>>& headers = {});
    // An answer that declares a body length but sends only part of it, then keeps the line open
    // or, with closeAfter, closes it.
    void AnswerWithDeclaredLength(qint64 declaredLength, const QByteArray& partOfBody, bool closeAfter = false);
    void StaySilent();
    void CloseWithoutAnswer();
    // Writes exactly these bytes as the answer, then closes the connection.
    void AnswerRaw(const QByteArray& bytes);
    void SendEndlessBody();

    // First line of every request seen ("GET /path HTTP/1.1").
    const QStringList& RequestLines() const { return FRequestLines; }
    void ClearRequests() { FRequestLines.clear(); }
    // Called on the test's thread as each request arrives (inside the query's wait).
    void SetOnRequest(std::function<void()> onRequest) { FOnRequest = std::move(onRequest); }
    // Body bytes written by endless answers so far.
    qint64 EndlessBytesSent() const { return FEndlessBytesSent; }

private:
    void listen();
    void serve(QTcpSocket* socket);
    void respond(QTcpSocket* socket);
    void feedEndless(QTcpSocket* socket);

    QTcpServer* FServer;
    bool FTls = false;
    TMode FMode = TMode::hmAnswer;
    int FStatus = 200;
    QByteArray FBody;
    QList<QPair<QByteArray, QByteArray>> FHeaders;
    qint64 FDeclaredLength = -1;
    bool FCloseAfterPart = false;
    QStringList FRequestLines;
    std::function<void()> FOnRequest;
    qint64 FEndlessBytesSent = 0;
};
