// Text files the program rewrites: decoding an untouched file and encoding it again gives its
// bytes back, under both rules for a file without a byte-order mark (code page 932 only, or UTF-8
// recognised too), whatever the bytes: marks, line breaks of every kind, bytes that are not valid
// in the encoding.

#include "common/PelmorError.h"
#include "common/TextFile.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>
#include <iostream>

namespace {
[[noreturn]] void fail(const QString& what)
{
    std::cerr << what.toStdString() << std::endl;
    std::abort();
}

void checkRoundTrip(const QByteArray& bytes, TUtf8Detection detection)
{
    const TTextFileRec file = DecodeTextFile(bytes, detection);
    QByteArray again;
    try {
        again = EncodeTextFile(file);
    } catch (const EPelmorError& e) {
        fail(QStringLiteral("an untouched %1 file cannot be written back: %2")
                 .arg(EncodingDisplayName(file.Encoding), e.Message()));
    }
    if (again != bytes) {
        fail(QStringLiteral("an untouched %1 file changed its bytes: %2 -> %3")
                 .arg(EncodingDisplayName(file.Encoding), QString::fromLatin1(bytes.toHex(' ')),
                      QString::fromLatin1(again.toHex(' '))));
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    checkRoundTrip(bytes, TUtf8Detection::udMarkOnly);
    checkRoundTrip(bytes, TUtf8Detection::udAlsoWithoutMark);
    return 0;
}
