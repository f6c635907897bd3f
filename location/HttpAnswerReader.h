#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

// The answer of one HTTP/1.1 request, read as its bytes arrive: the status line, the headers,
// then the body as the headers delimit it (a length, chunks, or the end of the connection). An
// interim answer (1xx) is passed over; a body longer than the limit, or headers over 64 KiB, end
// the reading as rsTooLarge; anything that is not HTTP as rsMalformed.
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

    // Headers beyond this are no answer of the service.
    static constexpr qsizetype headLimit = 64 * 1024;

    // bodyLimit: the most body bytes the answer may have.
    explicit THttpAnswerReader(qint64 bodyLimit);

    // Takes the bytes that arrived.
    void Feed(const QByteArray& bytes);

    // The connection has ended: an answer that runs to the connection's end is complete, any
    // other is cut off (see Complete).
    void Closed();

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
    // One step of reading; false when more bytes are needed or the answer is finished.
    bool step();
    bool readStatusLine();
    bool readHeader();
    bool readBody();
    bool readBodyToClose();
    bool readChunkSize();
    bool readChunkData();
    bool readChunkDataEnd();
    bool readTrailer();

    // One line ended by LF (a CR before it dropped); none while the line is incomplete.
    std::optional<QByteArray> takeLine();
    // Takes one header line "name: value"; false when it is no header.
    bool takeHeader(const QByteArray& line);
    void appendBody(const QByteArray& bytes);
    // The headers have ended: what delimits the body, or the real answer after an interim one.
    void startBody();

    const qint64 FBodyLimit;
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
