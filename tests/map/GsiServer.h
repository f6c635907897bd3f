#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

// A stand-in for the GSI services on 127.0.0.1: standard tiles (generated PNGs showing a grid and
// their own z/x/y), the address search and the reverse geocoder, at the real services' paths, so
// one base address serves all three. Answers carry "Access-Control-Allow-Origin: *" as the real
// services' do. It runs on the test's thread.
class TGsiServer : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TGsiServer)

public:
    // How one service answers.
    struct TAnswerRec
    {
        enum class TKind
        {
            akReply, // status, body
            akDrop,  // closes the connection without an answer
            akHold,  // answers only when ReleaseHeld() is called
        };
        TKind Kind = TKind::akReply;
        int Status = 200;
        QByteArray Body;
        bool Cors = true; // send Access-Control-Allow-Origin: *
    };

    explicit TGsiServer(QObject* parent = nullptr);
    ~TGsiServer() override;

    // "http://localhost:<port>": the browser tests map every other host name, IP literals too, to
    // "not found", and let only localhost through.
    QUrl Base() const;

    void SetSearchAnswer(const TAnswerRec& answer) { FSearch = answer; }
    void SetReverseAnswer(const TAnswerRec& answer) { FReverse = answer; }
    // Answers the held requests with the answers set now.
    void ReleaseHeld();

    // The decoded q of every address search, in order.
    const QStringList& SearchQueries() const { return FSearchQueries; }
    // The query ("lat=..&lon=..") of every reverse geocoder request, in order.
    const QStringList& ReverseQueries() const { return FReverseQueries; }
    // Every path asked for that is neither a tile nor an address service.
    const QStringList& OtherRequests() const { return FOtherRequests; }
    int TileRequests() const { return FTileRequests; }
    // Most address requests (search and reverse together) open at one time.
    int MostOpenAddressRequests() const { return FMostOpen; }
    int OpenAddressRequests() const { return FOpen; }

    static TAnswerRec Reply(const QByteArray& body, int status = 200);
    static TAnswerRec Drop();
    static TAnswerRec Hold(const QByteArray& body);

    // A tile like the fixture's: light ground, a grid, its coordinates written on it.
    static QByteArray TilePng(int z, int x, int y);

private:
    struct TConnectionRec
    {
        QByteArray Request;
        bool Address = false;
        bool Answered = false;
    };

    void Read(QTcpSocket* socket);
    void Serve(QTcpSocket* socket, const QByteArray& target);
    void Answer(QTcpSocket* socket, const TAnswerRec& answer, const QByteArray& contentType);
    void Closed(QTcpSocket* socket);

    QTcpServer* FServer;
    TAnswerRec FSearch;
    TAnswerRec FReverse;
    QHash<QTcpSocket*, TConnectionRec> FConnections;
    QList<QPair<QTcpSocket*, bool>> FHeld; // socket, is search
    QStringList FSearchQueries;
    QStringList FReverseQueries;
    QStringList FOtherRequests;
    QHash<QString, QByteArray> FTiles;
    int FTileRequests = 0;
    int FOpen = 0;
    int FMostOpen = 0;
};
