/*
 * Serves canned HTTP answers on a loopback port, plain or over TLS. The setters only store the
 * chosen behaviour in fields; a connection goes from listen() to serve(), which gathers the
 * request up to the end of its headers, and on to respond(), which reads those fields at that
 * moment. The fields are shared by all connections, so a setter changes what the next completed
 * request gets, whichever socket it comes on. The owning thread's event loop has to run for
 * anything to be served.
 */
#include "tests/support/LocalHttpServer.h"

#include <QHostAddress>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

namespace {
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// An endless body stops here all the same, so that a client that never cuts it off ends the
// test with a wrong result instead of hanging it.
constexpr qint64 endlessSafetyStop = 64LL * 1024 * 1024;
constexpr qint64 endlessChunk = qint64(64) * 1024;
} // namespace

TLocalHttpServer::TLocalHttpServer(QObject* parent)
    : QObject(parent)
    , FServer(new QTcpServer(this))
{
    listen();
}

TLocalHttpServer::TLocalHttpServer(const QSslConfiguration& tls, QObject* parent)
    : QObject(parent)
    , FServer(new QSslServer(this))
    , FTls(true)
{
    // Set before listen(), so that the first handshake already has the certificate. The cast holds
    // because this constructor made the server a QSslServer.
    static_cast<QSslServer*>(FServer)->setSslConfiguration(tls);
    listen();
}

TLocalHttpServer::~TLocalHttpServer() = default;

void TLocalHttpServer::listen()
{
    // With no port given the system picks a free one, which Base() reads back.
    FServer->listen(QHostAddress::LocalHost);
    // A connection is handed over once it is ready: over TLS, after the handshake.
    connect(FServer, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket* socket = FServer->nextPendingConnection()) {
            serve(socket);
        }
    });
}

QString TLocalHttpServer::Base() const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(FTls ? u"https"_qs : u"http"_qs).arg(FServer->serverPort());
}

void TLocalHttpServer::Answer(int status, const QByteArray& body, const QList<QPair<QByteArray, QByteArray>>& headers)
{
    FMode = TMode::hmAnswer;
    FStatus = status;
    FBody = body;
    FHeaders = headers;
    // Undoes an earlier AnswerWithDeclaredLength(): -1 makes respond() declare the body's real
    // size.
    FDeclaredLength = -1;
    FCloseAfterPart = false;
}

void TLocalHttpServer::AnswerWithDeclaredLength(qint64 declaredLength, const QByteArray& partOfBody, bool closeAfter)
{
    // Has to come first, as Answer() resets the two fields set below. With a declared length of
    // 1000 and a part of 10 bytes, the client is left waiting for 990 more.
    Answer(200, partOfBody);
    FDeclaredLength = declaredLength;
    FCloseAfterPart = closeAfter;
}

void TLocalHttpServer::StaySilent()
{
    FMode = TMode::hmSilent;
}

void TLocalHttpServer::SendEndlessBody()
{
    FMode = TMode::hmEndless;
}

void TLocalHttpServer::CloseWithoutAnswer()
{
    FMode = TMode::hmClose;
}

void TLocalHttpServer::AnswerRaw(const QByteArray& bytes)
{
    FMode = TMode::hmRaw;
    FBody = bytes;
}

void TLocalHttpServer::serve(QTcpSocket* socket)
{
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    auto request = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, request] {
        // Taken before the new bytes are added, so a request is answered once: whatever follows
        // the blank line finds it already complete. Searching the whole buffer also finds a blank
        // line split between two reads.
        const bool complete = request->contains("\r\n\r\n");
        *request += socket->readAll();
        if (complete || !request->contains("\r\n\r\n")) {
            return;
        }
        FRequestLines.append(QString::fromLatin1(request->left(request->indexOf("\r\n"))));
        // Runs before respond(), so the callback can still change the answer to this very request.
        if (FOnRequest) {
            FOnRequest();
        }
        respond(socket);
    });
}

void TLocalHttpServer::respond(QTcpSocket* socket)
{
    switch (FMode) {
    case TMode::hmSilent:
        return;
    case TMode::hmClose:
        socket->disconnectFromHost();
        return;
    case TMode::hmRaw:
        socket->write(FBody);
        // Closes only after the bytes queued by write() have gone out.
        socket->disconnectFromHost();
        return;
    case TMode::hmEndless: {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\nConnection: close\r\n\r\n");
        // Each batch that leaves the socket calls for more; the direct call below queues the first
        // chunk.
        connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] {
            feedEndless(socket);
        });
        feedEndless(socket);
        return;
    }
    case TMode::hmAnswer: {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(FStatus) + ' ' + reasonPhrase(FStatus) + "\r\n";
        head += "Content-Type: application/xml; charset=UTF-8\r\n";
        head += "Content-Length: " + QByteArray::number(FDeclaredLength >= 0 ? FDeclaredLength : FBody.size()) + "\r\n";
        for (const auto& [name, value] : std::as_const(FHeaders)) {
            head += name + ": " + value + "\r\n";
        }
        head += "Connection: close\r\n\r\n";
        socket->write(head + FBody);
        if (FDeclaredLength < 0 || FCloseAfterPart) {
            socket->disconnectFromHost();
        }
        return;
    }
    }
}

void TLocalHttpServer::feedEndless(QTcpSocket* socket)
{
    // Holds back while more than 256 KiB wait, so a slow client never makes the queue grow past
    // 320 KiB.
    if (socket->state() != QAbstractSocket::ConnectedState || socket->bytesToWrite() > 4 * endlessChunk) {
        return;
    }
    // The count runs over all endless answers of this server: 1024 chunks reach the stop.
    if (FEndlessBytesSent >= endlessSafetyStop) {
        socket->disconnectFromHost();
        return;
    }
    static const QByteArray chunk(endlessChunk, 'x');
    socket->write(chunk);
    FEndlessBytesSent += chunk.size();
}
