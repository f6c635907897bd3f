// The framing of an HTTP answer read as its bytes arrive (THttpAnswerReader). The first byte of
// the input chooses how the rest arrives: in pieces of 1 to 256 bytes. Whatever the pieces:
// - the reader comes out the same as when the bytes arrive at once (state, status, reason,
//   location, body; of a failed answer the state), and again when they arrive a byte at a time;
// - a body over the limit ends the reading as rsTooLarge (it is then no answer), so a complete
//   answer never holds more;
// - a finished answer stays as it is when more bytes arrive or the connection ends;
// - the end of the connection completes an answer that runs to it, and no other unfinished one.

#include "location/HttpAnswerReader.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <iostream>

namespace {
// Small, so that the fuzzer reaches it.
constexpr qint64 bodyLimit = 64;

struct TOutcomeRec
{
    THttpAnswerReader::TState State;
    int Status;
    QByteArray Reason;
    QByteArray Location;
    QByteArray Body;

    bool operator==(const TOutcomeRec&) const = default;
};

// A failed answer is only its state: the caller reads nothing else of it (a body over the limit
// holds as much as had arrived when the limit was passed).
TOutcomeRec outcomeOf(const THttpAnswerReader& reader)
{
    if (reader.State() == THttpAnswerReader::TState::rsTooLarge
        || reader.State() == THttpAnswerReader::TState::rsMalformed) {
        return {reader.State(), 0, {}, {}, {}};
    }
    return {reader.State(), reader.Status(), reader.Reason(), reader.Location(), reader.Body()};
}

QByteArray shown(const TOutcomeRec& outcome)
{
    return "state " + QByteArray::number(int(outcome.State)) + " status " + QByteArray::number(outcome.Status)
           + " reason '" + outcome.Reason + "' location '" + outcome.Location + "' body " + outcome.Body.toHex(' ');
}

[[noreturn]] void fail(const char* what, const TOutcomeRec& a, const TOutcomeRec& b, const QByteArray& bytes)
{
    std::cerr << what << "\n  " << shown(a).toStdString() << "\n  " << shown(b).toStdString()
              << "\ninput: " << bytes.toHex(' ').toStdString() << std::endl;
    std::abort();
}

TOutcomeRec readInPieces(const QByteArray& bytes, qsizetype piece)
{
    THttpAnswerReader reader(bodyLimit);
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        reader.Feed(bytes.mid(at, piece));
        if (reader.Body().size() > bodyLimit && reader.State() != THttpAnswerReader::TState::rsTooLarge) {
            fail("body over the limit, read on", outcomeOf(reader), outcomeOf(reader), bytes);
        }
    }
    return outcomeOf(reader);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const qsizetype piece = qsizetype(data[0]) + 1;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    THttpAnswerReader whole(bodyLimit);
    whole.Feed(bytes);
    const TOutcomeRec atOnce = outcomeOf(whole);
    if (const TOutcomeRec inPieces = readInPieces(bytes, piece); !(inPieces == atOnce)) {
        fail("in pieces, not as at once", inPieces, atOnce, bytes);
    }
    if (const TOutcomeRec byBytes = readInPieces(bytes, 1); !(byBytes == atOnce)) {
        fail("a byte at a time, not as at once", byBytes, atOnce, bytes);
    }
    if (atOnce.Body.size() > bodyLimit && atOnce.State != THttpAnswerReader::TState::rsTooLarge) {
        fail("body over the limit, read on", atOnce, atOnce, bytes);
    }

    const bool finished = whole.Finished();
    whole.Closed();
    const TOutcomeRec closed = outcomeOf(whole);
    if (finished && !(closed == atOnce)) {
        fail("a finished answer changed at the end of the connection", closed, atOnce, bytes);
    }
    const bool toClose = atOnce.State == THttpAnswerReader::TState::rsBodyToClose;
    if (!finished && whole.Complete() != toClose) {
        fail("the end of the connection decided wrongly", closed, atOnce, bytes);
    }
    if (finished) {
        whole.Feed(bytes.left(16) + "\r\n\r\n");
        if (!(outcomeOf(whole) == atOnce)) {
            fail("a finished answer changed with more bytes", outcomeOf(whole), atOnce, bytes);
        }
    }
    return 0;
}
