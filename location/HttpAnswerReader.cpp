/*
 * Parses an HTTP/1.x answer incrementally from bytes handed over in pieces of any size. Feed
 * appends them to a pending buffer and runs a state machine over it: status line, headers, then a
 * body delimited by length, by chunks or by the end of the connection. Each reader takes what it
 * can from the buffer and leaves an incomplete line there for the next Feed. Done, malformed and
 * too large are final states, in which further bytes are no longer parsed. Closed must be called
 * when the connection ends, since a body without a stated length is complete only then.
 */
#include "location/HttpAnswerReader.h"

#include <QRegularExpression>
#include <QString>

THttpAnswerReader::THttpAnswerReader(qint64 bodyLimit)
    : FBodyLimit(bodyLimit)
{
}

void THttpAnswerReader::Feed(const QByteArray& bytes)
{
    FPending += bytes;
    while (step()) {
    }
}

// In other states the end of the connection changes nothing, so an answer cut off after 6 of 10
// announced bytes stays in rsBody and never becomes rsDone.
void THttpAnswerReader::Closed()
{
    if (FState == TState::rsBodyToClose) {
        FState = TState::rsDone;
    }
}

// True means that another step may make progress with the bytes already pending; false ends the
// loop in Feed, either to wait for more bytes or because a final state is reached.
bool THttpAnswerReader::step()
{
    switch (FState) {
    case TState::rsStatusLine:
        return readStatusLine();
    case TState::rsHeaders:
        return readHeader();
    case TState::rsBody:
        return readBody();
    case TState::rsBodyToClose:
        return readBodyToClose();
    case TState::rsChunkSize:
        return readChunkSize();
    case TState::rsChunkData:
        return readChunkData();
    case TState::rsChunkDataEnd:
        return readChunkDataEnd();
    case TState::rsTrailer:
        return readTrailer();
    case TState::rsDone:
    case TState::rsMalformed:
    case TState::rsTooLarge:
        return false;
    }
    return false;
}

bool THttpAnswerReader::readStatusLine()
{
    const std::optional<QByteArray> line = takeLine();
    if (!line) {
        return false;
    }
    // The reason is optional: "HTTP/1.1 404 Not Found" gives 404 and "Not Found", "HTTP/1.1 200"
    // gives 200 and an empty reason.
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

bool THttpAnswerReader::readHeader()
{
    const std::optional<QByteArray> line = takeLine();
    if (!line) {
        return false;
    }
    if (line->isEmpty()) {
        startBody();
        return true;
    }
    if (!takeHeader(*line)) {
        FState = TState::rsMalformed;
        return false;
    }
    return true;
}

bool THttpAnswerReader::takeHeader(const QByteArray& line)
{
    const qsizetype colon = line.indexOf(':');
    // Refuses a line without a colon as well as one with an empty name.
    if (colon <= 0) {
        return false;
    }
    const QByteArray name = line.left(colon).trimmed().toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (name == "content-length") {
        bool ok = false;
        FLength = value.toLongLong(&ok);
        // A length that is negative, not a number or too big for 64 bits makes the whole answer
        // malformed.
        return ok && FLength >= 0;
    }
    if (name == "transfer-encoding") {
        FChunked = value.toLower().contains("chunked");
    } else if (name == "location") {
        FLocation = value;
    }
    return true;
}

bool THttpAnswerReader::readBody()
{
    if (FPending.isEmpty()) {
        return false;
    }
    // Takes no more than the announced length still lacks; surplus bytes stay pending and never
    // enter the body.
    const QByteArray part = FPending.left(FLength - FBody.size());
    FPending.remove(0, part.size());
    appendBody(part);
    if (FState == TState::rsBody && FBody.size() == FLength) {
        FState = TState::rsDone;
    }
    return FState == TState::rsBody && !FPending.isEmpty();
}

bool THttpAnswerReader::readBodyToClose()
{
    if (FPending.isEmpty()) {
        return false;
    }
    appendBody(FPending);
    FPending.clear();
    return false;
}

bool THttpAnswerReader::readChunkSize()
{
    const std::optional<QByteArray> line = takeLine();
    if (!line) {
        return false;
    }
    bool ok = false;
    // The size is hexadecimal and anything after a semicolon is dropped: "1A;x" gives 26.
    FChunkLeft = line->split(';').constFirst().trimmed().toLongLong(&ok, 16);
    if (!ok || FChunkLeft < 0) {
        FState = TState::rsMalformed;
        return false;
    }
    // Compared so that the largest chunk size a line can give does not overflow the sum.
    if (FChunkLeft > FBodyLimit - FBody.size()) {
        FState = TState::rsTooLarge;
        return false;
    }
    FState = FChunkLeft == 0 ? TState::rsTrailer : TState::rsChunkData;
    return true;
}

bool THttpAnswerReader::readChunkData()
{
    if (FPending.isEmpty()) {
        return false;
    }
    const QByteArray part = FPending.left(FChunkLeft);
    FPending.remove(0, part.size());
    FChunkLeft -= part.size();
    appendBody(part);
    // Overwriting the state here cannot hide rsTooLarge from appendBody, because readChunkSize
    // admitted only a chunk that fits the remaining limit.
    if (FChunkLeft == 0) {
        FState = TState::rsChunkDataEnd;
    }
    return true;
}

bool THttpAnswerReader::readChunkDataEnd()
{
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

bool THttpAnswerReader::readTrailer()
{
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

std::optional<QByteArray> THttpAnswerReader::takeLine()
{
    const qsizetype end = FPending.indexOf('\n');
    if (end < 0) {
        // Without this check a line that never ends would let the pending buffer grow with every
        // Feed.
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
    // The count includes line ends and is not reset between answers, so status lines, headers,
    // chunk sizes and trailers, those of interim answers too, share one limit.
    FHeadBytes += end + 1;
    if (FHeadBytes > headLimit) {
        FState = TState::rsTooLarge;
        return std::nullopt;
    }
    return line;
}

void THttpAnswerReader::appendBody(const QByteArray& bytes)
{
    FBody += bytes;
    if (FBody.size() > FBodyLimit) {
        FState = TState::rsTooLarge;
    }
}

void THttpAnswerReader::startBody()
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
    // These statuses have no body, whatever their headers say, so this test comes first; chunked
    // coding then takes precedence over a stated length.
    if (FStatus == 204 || FStatus == 304) {
        FState = TState::rsDone;
    } else if (FChunked) {
        FState = TState::rsChunkSize;
    } else if (FLength > FBodyLimit) {
        FState = TState::rsTooLarge;
    } else if (FLength >= 0) {
        FState = FLength == 0 ? TState::rsDone : TState::rsBody;
    } else {
        FState = TState::rsBodyToClose;
    }
}
