// Text files the program rewrites: decoding an untouched file and encoding it again gives its
// bytes back, whatever the bytes (marks, bytes that are not valid in the encoding, every code
// page 932 pair). The one change allowed is the designed one: every line is written followed by
// CR LF, so a file whose lines end otherwise (LF, CR, no break at the end) gets CR LF there.

#include "common/PelmorError.h"
#include "common/TextFile.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>
#include <iostream>

namespace {
[[noreturn]] void fail(const QString& what, const QByteArray& bytes, const QByteArray& again = {})
{
    std::cerr << what.toStdString() << "\nbefore: " << bytes.toHex(' ').toStdString()
              << "\nafter:  " << again.toHex(' ').toStdString() << std::endl;
    std::abort();
}

// The bytes with each line break (CR LF, CR or LF, in code units of the given width) made CR LF
// and one added after a last line that has none.
QByteArray withCrLfBreaks(const QByteArray& mark, const QByteArray& body, int unitBytes, bool bigEndian)
{
    const auto unitAt = [&](qsizetype i) -> int {
        if (unitBytes == 1) {
            return static_cast<unsigned char>(body.at(i));
        }
        const auto a = static_cast<unsigned char>(body.at(i));
        const auto b = static_cast<unsigned char>(body.at(i + 1));
        return bigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    const QByteArray cr =
        unitBytes == 1 ? QByteArray("\r") : (bigEndian ? QByteArray("\0\r", 2) : QByteArray("\r\0", 2));
    const QByteArray lf =
        unitBytes == 1 ? QByteArray("\n") : (bigEndian ? QByteArray("\0\n", 2) : QByteArray("\n\0", 2));
    QByteArray out = mark;
    qsizetype lineStart = 0;
    const qsizetype units = body.size() / unitBytes * unitBytes;
    for (qsizetype i = 0; i < units; i += unitBytes) {
        const int unit = unitAt(i);
        if (unit == '\r' || unit == '\n') {
            out += body.mid(lineStart, i - lineStart) + cr + lf;
            if (unit == '\r' && i + unitBytes < units && unitAt(i + unitBytes) == '\n') {
                i += unitBytes;
            }
            lineStart = i + unitBytes;
        }
    }
    if (lineStart < body.size()) {
        out += body.mid(lineStart) + cr + lf;
    }
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const TTextFileRec file = DecodeTextFile(bytes);
    QByteArray again;
    try {
        again = EncodeTextFile(file);
    } catch (const EPelmorError& e) {
        fail(QStringLiteral("an untouched %1 file cannot be written back: %2")
                 .arg(EncodingDisplayName(file.Encoding), e.Message()),
             bytes);
    }
    const qsizetype markLength = !file.HasBom ? 0 : (file.Encoding == TTextEncoding::teUtf8 ? 3 : 2);
    const QByteArray expected = withCrLfBreaks(bytes.left(markLength),
                                               bytes.mid(markLength),
                                               CodeUnitBytes(file.Encoding),
                                               file.Encoding == TTextEncoding::teUtf16BE);
    if (again != expected) {
        fail(QStringLiteral("an untouched %1 file changed its bytes").arg(EncodingDisplayName(file.Encoding)),
             bytes,
             again);
    }
    return 0;
}
