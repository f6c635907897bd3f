#include "common/TextFile.h"

#include "common/PelmorError.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {
// ICU's converter behind this name is Windows code page 932 both ways (81 60 <-> U+FF5E,
// 87 40 <-> U+2460); glibc's would map unencodable characters to look-alikes silently.
constexpr auto cp932Name = "CP932";

const QByteArray utf8Bom("\xEF\xBB\xBF", 3);
const QByteArray utf16LEBom("\xFF\xFE", 2);
const QByteArray utf16BEBom("\xFE\xFF", 2);

QStringDecoder decoderFor(TTextEncoding encoding)
{
    switch (encoding) {
    case TTextEncoding::teUtf8: return QStringDecoder(QStringDecoder::Utf8);
    case TTextEncoding::teUtf16LE: return QStringDecoder(QStringDecoder::Utf16LE);
    case TTextEncoding::teUtf16BE: return QStringDecoder(QStringDecoder::Utf16BE);
    case TTextEncoding::teCp932: break;
    }
    return QStringDecoder(cp932Name);
}

QStringEncoder encoderFor(TTextEncoding encoding)
{
    switch (encoding) {
    case TTextEncoding::teUtf8: return QStringEncoder(QStringEncoder::Utf8);
    case TTextEncoding::teUtf16LE: return QStringEncoder(QStringEncoder::Utf16LE);
    case TTextEncoding::teUtf16BE: return QStringEncoder(QStringEncoder::Utf16BE);
    case TTextEncoding::teCp932: break;
    }
    return QStringEncoder(cp932Name);
}

bool decodesCleanly(const QByteArray& bytes, TTextEncoding encoding)
{
    QStringDecoder decoder = decoderFor(encoding);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

bool declaresUtf8(const QByteArray& bytes)
{
    static const QRegularExpression declaration(
        QStringLiteral(R"(^\s*<\?xml[^>]*\bencoding\s*=\s*["']utf-8["'])"),
        QRegularExpression::CaseInsensitiveOption);
    return declaration.match(QString::fromLatin1(bytes.left(256))).hasMatch();
}

QByteArray bomOf(TTextEncoding encoding)
{
    switch (encoding) {
    case TTextEncoding::teUtf8: return utf8Bom;
    case TTextEncoding::teUtf16LE: return utf16LEBom;
    case TTextEncoding::teUtf16BE: return utf16BEBom;
    case TTextEncoding::teCp932: break;
    }
    return {};
}
} // namespace

QStringList SplitLines(QStringView text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            lines.append(text.mid(start, i - start).toString());
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    if (start < n) {
        lines.append(text.mid(start).toString());
    }
    return lines;
}

QString DecodeCp932(const QByteArray& bytes)
{
    QStringDecoder decoder(cp932Name);
    return decoder.decode(bytes);
}

TTextFileRec DecodeTextFile(const QByteArray& bytes, TUtf8Detection detection)
{
    TTextFileRec file;
    QByteArray body = bytes;
    if (bytes.startsWith(utf8Bom)) {
        file.Encoding = TTextEncoding::teUtf8;
    } else if (bytes.startsWith(utf16LEBom)) {
        file.Encoding = TTextEncoding::teUtf16LE;
    } else if (bytes.startsWith(utf16BEBom)) {
        file.Encoding = TTextEncoding::teUtf16BE;
    }
    if (file.Encoding != TTextEncoding::teCp932) {
        file.HasBom = true;
        body = bytes.mid(bomOf(file.Encoding).size());
    } else if (detection == TUtf8Detection::udAlsoWithoutMark
               && (declaresUtf8(bytes)
                   || (decodesCleanly(bytes, TTextEncoding::teUtf8)
                       && !decodesCleanly(bytes, TTextEncoding::teCp932)))) {
        file.Encoding = TTextEncoding::teUtf8;
    }
    QStringDecoder decoder = decoderFor(file.Encoding);
    const QString text = decoder.decode(body);
    file.Lines = SplitLines(text);
    return file;
}

bool FindUnencodable(const QString& text, TTextEncoding encoding, QChar* offending)
{
    if (encoding != TTextEncoding::teCp932) {
        // The UTF encodings hold every character; a lone surrogate is the only thing they cannot.
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            const bool paired = c.isHighSurrogate() ? (i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
                                                    : !c.isLowSurrogate();
            if (!paired) {
                if (offending != nullptr) {
                    *offending = c;
                }
                return true;
            }
            if (c.isHighSurrogate()) {
                ++i;
            }
        }
        return false;
    }
    QStringEncoder encoder = encoderFor(encoding);
    const QByteArray whole = encoder.encode(text);
    if (!encoder.hasError()) {
        return false;
    }
    // Find the culprit one character at a time: only for the message.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        QStringEncoder single = encoderFor(encoding);
        const QByteArray one = single.encode(QStringView(text).mid(i, len));
        if (single.hasError()) {
            if (offending != nullptr) {
                *offending = text.at(i);
            }
            return true;
        }
        i += len - 1;
    }
    return true;
}

QString EncodingDisplayName(TTextEncoding encoding)
{
    switch (encoding) {
    case TTextEncoding::teUtf8: return QStringLiteral("UTF-8");
    case TTextEncoding::teUtf16LE: return QStringLiteral("UTF-16LE");
    case TTextEncoding::teUtf16BE: return QStringLiteral("UTF-16BE");
    case TTextEncoding::teCp932: break;
    }
    return QStringLiteral("Shift_JIS");
}

QByteArray EncodeTextFile(const TTextFileRec& file)
{
    QString text;
    for (const QString& line : file.Lines) {
        text += line;
        text += QLatin1String("\r\n");
    }
    QChar offending;
    if (FindUnencodable(text, file.Encoding, &offending)) {
        throw EPelmorError(QStringLiteral("文字 '%1' (U+%2) は %3 で保存できないため、書き込みませんでした。")
                               .arg(offending)
                               .arg(offending.unicode(), 4, 16, QLatin1Char('0'))
                               .arg(EncodingDisplayName(file.Encoding)));
    }
    QStringEncoder encoder = encoderFor(file.Encoding);
    QByteArray bytes = file.HasBom ? bomOf(file.Encoding) : QByteArray();
    bytes += encoder.encode(text);
    return bytes;
}

TTextFileRec ReadTextFile(const QString& path, TUtf8Detection detection)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        throw EPelmorError(QStringLiteral("ファイル %1 は開けません。 %2 ").arg(path, in.errorString()));
    }
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError) {
        throw EPelmorError(QStringLiteral("ファイル %1 は開けません。 %2 ").arg(path, in.errorString()));
    }
    return DecodeTextFile(bytes, detection);
}

void WriteFileAtomically(const QString& path, const QByteArray& bytes)
{
    const auto fail = [&path](const QString& reason) {
        throw EPelmorError(QStringLiteral("ファイル \"%1\" を作成できません。%2").arg(path, reason));
    };
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        fail(out.errorString());
    }
    // QSaveFile::commit() does not see a failure of the final flush of its buffer (a full disk,
    // the file size limit): it would put a cut-off file in place. Flush and check first.
    if (out.write(bytes) != bytes.size() || !out.flush()) {
        const QString reason = out.errorString();
        out.cancelWriting();
        fail(reason);
    }
    if (!out.commit()) {
        fail(out.errorString());
    }
}

void WriteTextFile(const QString& path, const TTextFileRec& file)
{
    QByteArray bytes;
    try {
        bytes = EncodeTextFile(file);
    } catch (const EPelmorError& e) {
        throw EPelmorError(QStringLiteral("ファイル \"%1\" を作成できません。%2").arg(path, e.Message()));
    }
    WriteFileAtomically(path, bytes);
}
