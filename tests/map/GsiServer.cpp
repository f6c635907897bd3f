/*
 * Runs a one-shot HTTP server on the loopback interface. Bytes are gathered per socket until the
 * request header is complete; the target then selects a tile, an address answer or a 404, and the
 * connection closes after the reply. Reading, answering and closing share one table keyed by
 * socket, whose entries live from acceptance to disconnection. Address requests are also counted
 * while open, and a held one stays in that count until it is released or its connection ends.
 * Signals drive it all, so nothing is answered unless the event loop runs.
 */
#include "GsiServer.h"

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QHostAddress>
#include <QImage>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

#include <algorithm>

TGsiServer::TGsiServer(QObject* parent)
    : QObject(parent)
    , FServer(new QTcpServer(this))
{
    // No port is given, so the system picks a free one, which Base() reads back.
    if (!FServer->listen(QHostAddress::LocalHost)) {
        qFatal("the GSI stand-in cannot listen: %s", qPrintable(FServer->errorString()));
    }
    connect(FServer, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = FServer->nextPendingConnection()) {
            FConnections.insert(socket, {});
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                Read(socket);
            });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                Closed(socket);
            });
        }
    });
}

TGsiServer::~TGsiServer() = default;

QUrl TGsiServer::Base() const
{
    return QUrl(QStringLiteral("http://localhost:%1").arg(FServer->serverPort()));
}

TGsiServer::TAnswerRec TGsiServer::Reply(const QByteArray& body, int status)
{
    TAnswerRec answer;
    answer.Status = status;
    answer.Body = body;
    return answer;
}

TGsiServer::TAnswerRec TGsiServer::Drop()
{
    TAnswerRec answer;
    answer.Kind = TAnswerRec::TKind::akDrop;
    return answer;
}

TGsiServer::TAnswerRec TGsiServer::Hold(const QByteArray& body)
{
    TAnswerRec answer = Reply(body);
    answer.Kind = TAnswerRec::TKind::akHold;
    return answer;
}

void TGsiServer::Read(QTcpSocket* socket)
{
    auto found = FConnections.find(socket);
    // Bytes that arrive after the request was taken up are left unread: one connection serves one
    // request.
    if (found == FConnections.end() || found->Answered) {
        return;
    }
    found->Request += socket->readAll();
    // A header may come in several reads. Only the blank line that ends it starts the answer, and
    // no request body is waited for.
    if (!found->Request.contains("\r\n\r\n")) {
        return;
    }
    found->Answered = true;
    // "GET <target> HTTP/1.1"
    const QList<QByteArray> requestLine = found->Request.left(found->Request.indexOf("\r\n")).split(' ');
    // value(1) gives an empty target when the line has no second word, and that ends in the 404
    // branch.
    Serve(socket, requestLine.value(1));
}

void TGsiServer::Serve(QTcpSocket* socket, const QByteArray& target)
{
    const QUrl url = QUrl(QString::fromLatin1(Base().toEncoded() + target));
    const QString path = url.path();
    // The leading slash makes an empty first part: "/xyz/std/5/28/12.png" gives "", "xyz", "std",
    // "5", "28", "12.png", which is six.
    const QStringList tile = path.split(u'/');
    if (tile.size() == 6 && tile[1] == QLatin1String("xyz") && tile[2] == QLatin1String("std")
        && tile[5].endsWith(QLatin1String(".png"))) {
        ++FTileRequests;
        const int z = tile[3].toInt();
        const int x = tile[4].toInt();
        const int y = QStringView(tile[5]).chopped(4).toInt();
        const QString key = QStringLiteral("%1/%2/%3").arg(z).arg(x).arg(y);
        // Each tile is drawn once and then served from the cache; the request count above rises
        // either way.
        if (!FTiles.contains(key)) {
            FTiles.insert(key, TilePng(z, x, y));
        }
        Answer(socket, Reply(FTiles.value(key)), QByteArrayLiteral("image/png"));
        return;
    }
    const bool search = path == QLatin1String("/address-search/AddressSearch");
    const bool reverse = path == QLatin1String("/reverse-geocoder/LonLatToAddress");
    if (!search && !reverse) {
        FOtherRequests.append(QString::fromLatin1(target));
        Answer(socket, Reply(QByteArrayLiteral("not found"), 404), QByteArrayLiteral("text/plain"));
        return;
    }
    // This mark lets Answer() or Closed() count the request down exactly once.
    FConnections[socket].Address = true;
    FMostOpen = std::max(FMostOpen, ++FOpen);
    if (search) {
        FSearchQueries.append(QUrlQuery(url).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded));
    } else {
        FReverseQueries.append(url.query(QUrl::FullyDecoded));
    }
    const TAnswerRec& answer = search ? FSearch : FReverse;
    // Only the socket and the service are remembered. The body is looked up on release, so a test
    // can change it while the request waits.
    if (answer.Kind == TAnswerRec::TKind::akHold) {
        FHeld.append({socket, search});
        return;
    }
    Answer(socket, answer, QByteArrayLiteral("application/json; charset=utf-8"));
}

void TGsiServer::ReleaseHeld()
{
    // The list is emptied first, so that Closed(), which edits FHeld, cannot change the one being
    // walked.
    const auto held = std::exchange(FHeld, {});
    for (const auto& [socket, search] : held) {
        if (FConnections.contains(socket)) {
            TAnswerRec answer = search ? FSearch : FReverse;
            answer.Kind = TAnswerRec::TKind::akReply;
            Answer(socket, answer, QByteArrayLiteral("application/json; charset=utf-8"));
        }
    }
}

void TGsiServer::Answer(QTcpSocket* socket, const TAnswerRec& answer, const QByteArray& contentType)
{
    // An address request is open until it is answered (or its connection ends).
    if (auto found = FConnections.find(socket); found != FConnections.end() && found->Address) {
        // Cleared before abort(), which emits disconnected at once: Closed() would otherwise count
        // the same request down again.
        found->Address = false;
        --FOpen;
    }
    if (answer.Kind == TAnswerRec::TKind::akDrop) {
        socket->abort();
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.Status) + (answer.Status == 200 ? " OK" : " Error")
                      + "\r\nContent-Type: " + contentType + "\r\nContent-Length: "
                      + QByteArray::number(answer.Body.size()) + "\r\nCache-Control: no-store\r\n";
    if (answer.Cors) {
        head += "Access-Control-Allow-Origin: *\r\n";
    }
    head += "Connection: close\r\n\r\n";
    socket->write(head + answer.Body);
    // The socket closes only after the pending bytes are written, so the body is not cut short.
    socket->disconnectFromHost();
}

void TGsiServer::Closed(QTcpSocket* socket)
{
    const TConnectionRec connection = FConnections.take(socket);
    // Still set only if the connection ended before an answer, as when the page gives up a held
    // request.
    if (connection.Address) {
        --FOpen;
    }
    FHeld.removeIf([socket](const auto& held) {
        return held.first == socket;
    });
    // This runs inside the socket's own signal, so deleting it directly would destroy the sender.
    socket->deleteLater();
}

QByteArray TGsiServer::TilePng(int z, int x, int y)
{
    QImage image(256, 256, QImage::Format_RGB32);
    // Neighbouring tiles differ a little in tint, so the tile edges show like a map sheet's.
    image.fill(((x + y) % 2 == 0) ? QColor(0xf2, 0xef, 0xe6) : QColor(0xea, 0xf0, 0xe4));
    QPainter painter(&image);
    painter.setPen(QColor(0xd0, 0xcb, 0xbd));
    for (int i = 32; i < 256; i += 32) {
        painter.drawLine(i, 0, i, 255);
        painter.drawLine(0, i, 255, i);
    }
    painter.setPen(QPen(QColor(0x9a, 0xb8, 0xd6), 3));
    // The line's ends depend on the coordinates: x = 4 starts it at 160 + 1 * 20 = 180, and y = 2
    // ends it at 100 + 2 * 20 = 140.
    painter.drawLine(0, 160 + (x % 3) * 20, 255, 100 + (y % 3) * 20);
    painter.setPen(QColor(0x8a, 0x84, 0x76));
    painter.drawRect(0, 0, 255, 255);
    QFont font = painter.font();
    font.setPixelSize(18);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, 256, 256), Qt::AlignCenter, QStringLiteral("%1/%2/%3").arg(z).arg(x).arg(y));
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}
