// The framing of an HTTP answer as its bytes arrive: every case is read once whole, once a byte at
// a time, and once in two halves, and must come out the same.
#include "location/HttpAnswerReader.h"

#include <QTest>

using TState = THttpAnswerReader::TState;
Q_DECLARE_METATYPE(THttpAnswerReader::TState)

namespace {
// The switch has no default label, so a compiler that warns about unhandled enumerators can point
// out a state added later. A value outside the list falls through to "?", which no expected text
// in the table matches.
QString stateName(TState state)
{
    switch (state) {
    case TState::rsStatusLine:
        return QStringLiteral("statusLine");
    case TState::rsHeaders:
        return QStringLiteral("headers");
    case TState::rsBody:
        return QStringLiteral("body");
    case TState::rsBodyToClose:
        return QStringLiteral("bodyToClose");
    case TState::rsChunkSize:
        return QStringLiteral("chunkSize");
    case TState::rsChunkData:
        return QStringLiteral("chunkData");
    case TState::rsChunkDataEnd:
        return QStringLiteral("chunkDataEnd");
    case TState::rsTrailer:
        return QStringLiteral("trailer");
    case TState::rsDone:
        return QStringLiteral("done");
    case TState::rsMalformed:
        return QStringLiteral("malformed");
    case TState::rsTooLarge:
        return QStringLiteral("tooLarge");
    }
    return QStringLiteral("?");
}

// What the reader made of the answer: its state, status and body in one text to compare.
QString outcome(const THttpAnswerReader& reader)
{
    QString text = stateName(reader.State());
    // Status and body join the text only for a complete answer. An answer that stopped early is
    // compared by its state alone, so a cut-off body shows as "body" and not as the bytes that did
    // arrive.
    if (reader.Complete()) {
        // The body goes in last, so a percent sign and digit inside it are not taken for a place
        // marker. Latin-1 turns each byte into one character, which keeps the comparison exact
        // byte for byte.
        text += QStringLiteral(" %1 '%2'").arg(reader.Status()).arg(QString::fromLatin1(reader.Body()));
    }
    return text;
}

// Gives the same bytes to a fresh reader in steps of the given size. The step must be above zero,
// or the loop would never advance. Feeding goes on even after the reader has finished, so bytes
// that arrive late must leave a finished answer as it was.
QString readInPieces(const QByteArray& bytes, qsizetype piece, bool closed, qint64 bodyLimit)
{
    THttpAnswerReader reader(bodyLimit);
    // QByteArray::mid stops at the end of the array, so the last piece may be shorter than the
    // others.
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        reader.Feed(bytes.mid(at, piece));
    }
    // The close is reported only after the last byte. For a body without a stated length it is
    // this call that turns "bodyToClose" into "done".
    if (closed) {
        reader.Closed();
    }
    return outcome(reader);
}
} // namespace

class TestHttpAnswerReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void framing_data();
    void framing();
    void nothingArrived_toldApart();
    void redirect_locationKept();
    void headersOverLimit_tooLarge();
};

// The last column holds what outcome() must return: the word from stateName(), followed by the
// status and the quoted body when the answer is complete.
void TestHttpAnswerReader::framing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("closed"); // the connection ended after the bytes
    QTest::addColumn<qint64>("bodyLimit");
    QTest::addColumn<QString>("outcome");
    // Small enough for short literals to reach it from both sides: a body of 16 bytes passes, 17
    // are refused.
    const qint64 limit = 16;
    QTest::newRow("content-length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello") << false << limit
                                    << "done 200 'hello'";
    QTest::newRow("content-length, bytes after it left out")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhello") << false << limit << "done 200 'he'";
    // Nine bytes are announced and five come. The close leaves the state at "body", so the cut-off
    // answer is not taken for a complete one.
    QTest::newRow("content-length, cut off")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nhello") << true << limit << "body";
    // The header name is in lower case and no blank follows the colon. With a length of zero the
    // answer is done at the blank line, without waiting for a close.
    QTest::newRow("content-length 0") << QByteArray("HTTP/1.1 200 OK\r\ncontent-length:0\r\n\r\n") << false << limit
                                      << "done 200 ''";
    QTest::newRow("content-length not a number")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5x\r\n\r\nhello") << false << limit << "malformed";
    QTest::newRow("content-length negative")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n") << false << limit << "malformed";
    // Refused on the announced length alone, as no body byte is sent.
    QTest::newRow("content-length over the limit")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 17\r\n\r\n") << false << limit << "tooLarge";
    QTest::newRow("content-length at the limit")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 16\r\n\r\n0123456789abcdef") << false << limit
        << "done 200 '0123456789abcdef'";
    // The sizes 3 and 2 give "hel" and "lo". What follows the semicolon on a size line is not part
    // of the number.
    QTest::newRow("chunked") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                           "3\r\nhel\r\n2;ext=1\r\nlo\r\n0\r\n\r\n")
                             << false << limit << "done 200 'hello'";
    // Sizes are hexadecimal, so A stands for ten bytes. After the zero chunk the trailer line is
    // read past, and only the blank line behind it ends the answer.
    QTest::newRow("chunked, LF only and a trailer")
        << QByteArray("HTTP/1.1 200 OK\nTransfer-Encoding: Chunked\n\nA\n0123456789\n0\nX-T: 1\n\n") << false << limit
        << "done 200 '0123456789'";
    // The chunked framing wins over the length. Going by Content-Length 1 would give the body "2",
    // the first digit of the size line.
    QTest::newRow("chunked over content-length")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n")
        << false << limit << "done 200 'ab'";
    QTest::newRow("chunked, cut off in a chunk")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel") << true << limit << "chunkData";
    // The chunk itself is whole, but no zero chunk followed. The reader still waits for a size
    // line and must not report the answer as complete.
    QTest::newRow("chunked, cut off before the last chunk")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhe\r\n") << true << limit
        << "chunkSize";
    QTest::newRow("chunk size not hexadecimal")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n") << false << limit
        << "malformed";
    QTest::newRow("chunk size empty") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n\r\n")
                                      << false << limit << "malformed";
    QTest::newRow("chunk size negative") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n-1\r\n")
                                         << false << limit << "malformed";
    // A one and sixteen zeros in hexadecimal is 2 to the 64th, one more than 64 bits can hold. It
    // must be refused as malformed rather than wrap round to zero, which would read as the last
    // chunk.
    QTest::newRow("chunk size over 64 bits")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10000000000000000\r\n") << false << limit
        << "malformed";
    // This is the largest signed 64-bit number, and one byte is already held. Adding the two would
    // overflow, so the limit check must not rest on that sum.
    QTest::newRow("chunk size the largest number, after a chunk")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\na\r\n7fffffffffffffff\r\n") << false
        << limit << "tooLarge";
    // Either chunk fits alone, but 9 + 8 = 17 is over 16. The refusal comes at the second size
    // line, before its data.
    QTest::newRow("chunks together over the limit")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\n123456789\r\n8\r\n") << false << limit
        << "tooLarge";
    // Size 2 takes "ab", and then "c" stands where the line end has to be.
    QTest::newRow("chunk not followed by its line end")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n0\r\n\r\n") << false << limit
        << "malformed";
    // With neither a length nor chunks, only the close marks the end of the body.
    QTest::newRow("to the close") << QByteArray("HTTP/1.0 200 OK\r\n\r\nhello") << true << limit << "done 200 'hello'";
    QTest::newRow("to the close, still open")
        << QByteArray("HTTP/1.0 200 OK\r\n\r\nhello") << false << limit << "bodyToClose";
    QTest::newRow("to the close, over the limit")
        << QByteArray("HTTP/1.0 200 OK\r\n\r\n0123456789abcdefX") << true << limit << "tooLarge";
    // The 100 answer is passed over with its blank line, and reading starts again at the next
    // status line, so the status kept is 404.
    QTest::newRow("interim answer, then the real one")
        << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\nno") << false
        << limit << "done 404 'no'";
    // The status alone rules out a body, so the answer is done while the connection is still open.
    // A 200 with the same headers would wait for the close.
    QTest::newRow("204 without a body") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << false << limit
                                        << "done 204 ''";
    QTest::newRow("cut off in the headers")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Le") << true << limit << "headers";
    QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH\r\n") << false << limit << "malformed";
    QTest::newRow("status of two digits") << QByteArray("HTTP/1.1 20 OK\r\n\r\n") << false << limit << "malformed";
    QTest::newRow("header without a colon")
        << QByteArray("HTTP/1.1 200 OK\r\nbroken\r\n\r\n") << false << limit << "malformed";
    QTest::newRow("header with an empty name")
        << QByteArray("HTTP/1.1 200 OK\r\n: x\r\n\r\n") << false << limit << "malformed";
}

void TestHttpAnswerReader::framing()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, closed);
    QFETCH(qint64, bodyLimit);
    QFETCH(QString, outcome);
    // One more than the size hands over everything in a single call and keeps the step above zero
    // for an empty array too.
    QCOMPARE(readInPieces(bytes, bytes.size() + 1, closed, bodyLimit), outcome);
    QCOMPARE(readInPieces(bytes, 1, closed, bodyLimit), outcome);
    // Half the size plus one splits the bytes into two pieces, the second being the same length or
    // shorter.
    QCOMPARE(readInPieces(bytes, bytes.size() / 2 + 1, closed, bodyLimit), outcome);
}

void TestHttpAnswerReader::nothingArrived_toldApart()
{
    THttpAnswerReader reader(16);
    // An empty Feed must not count as an arrival: after the close Nothing() still holds. A single
    // byte is enough to end that, though the answer is no more complete for it.
    reader.Feed({});
    reader.Closed();
    QVERIFY(reader.Nothing());
    QVERIFY(!reader.Finished());
    THttpAnswerReader some(16);
    some.Feed("H");
    some.Closed();
    QVERIFY(!some.Nothing());
    QVERIFY(!some.Complete());
}

void TestHttpAnswerReader::redirect_locationKept()
{
    THttpAnswerReader reader(16);
    // Two blanks before the address and one after it must be gone from Location(). The zero length
    // completes the answer without a close.
    reader.Feed("HTTP/1.1 301 Moved Permanently\r\nLocation:  https://example.test/x \r\nContent-Length: 0\r\n\r\n");
    QVERIFY(reader.Complete());
    QCOMPARE(reader.Status(), 301);
    QCOMPARE(reader.Reason(), QByteArray("Moved Permanently"));
    QCOMPARE(reader.Location(), QByteArray("https://example.test/x"));
}

void TestHttpAnswerReader::headersOverLimit_tooLarge()
{
    // Many short header lines, and one line that never ends: both are stopped at the limit.
    THttpAnswerReader manyLines(16);
    manyLines.Feed("HTTP/1.1 200 OK\r\n");
    const QByteArray header("X-Filler: 0123456789012345678901234567890123456789\r\n");
    // The count leaves out the status line, so the bytes fed pass the limit before the loop ends
    // by itself. That bound also makes a reader that never stops fail the comparison instead of
    // looping for ever.
    for (qsizetype sent = 0; sent <= THttpAnswerReader::headLimit && !manyLines.Finished(); sent += header.size()) {
        manyLines.Feed(header);
    }
    QCOMPARE(stateName(manyLines.State()), QStringLiteral("tooLarge"));
    THttpAnswerReader endless(16);
    // No line end follows, so the limit has to be applied to the unfinished line as well, and not
    // only when a line is complete.
    endless.Feed("HTTP/1.1 200 OK\r\nX-Endless: " + QByteArray(THttpAnswerReader::headLimit, 'x'));
    QCOMPARE(stateName(endless.State()), QStringLiteral("tooLarge"));
}

// Runs the tests under a QCoreApplication, so no display is needed. The .moc include is required
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestHttpAnswerReader)
#include "TestHttpAnswerReader.moc"
