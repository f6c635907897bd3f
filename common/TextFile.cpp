#include "common/TextFile.h"

#include "common/PelmorError.h"
#include "common/Platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace {
const QByteArray utf8Bom("\xEF\xBB\xBF", 3);
const QByteArray utf16LEBom("\xFF\xFE", 2);
const QByteArray utf16BEBom("\xFE\xFF", 2);

QByteArray bomOf(TTextEncoding encoding)
{
    switch (encoding) {
    case TTextEncoding::teUtf8:
        return utf8Bom;
    case TTextEncoding::teUtf16LE:
        return utf16LEBom;
    case TTextEncoding::teUtf16BE:
        return utf16BEBom;
    case TTextEncoding::teCp932:
        break;
    }
    return {};
}

// ---- Code page 932 as Windows has it ----
//
// The double-byte characters come from ICU's table (behind Qt's "CP932"), which holds Windows'
// pairs both ways; everything around them is done here: ICU swaps the control bytes 1A, 1C and
// 7F and turns every byte that is no character into U+001A, which it then writes as 7F.

constexpr char16_t byteEscapeBase = 0xDC00; // U+DC80-U+DCFF: a byte >= 80 that is no character

bool isLeadByte(quint8 b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

bool isTrailByte(quint8 b)
{
    return b >= 0x40 && b <= 0xFC && b != 0x7F;
}

// Single bytes of 80-FF that Windows maps on their own (all others are lead bytes or half-width
// katakana).
struct TSingleByteRec
{
    quint8 Byte;
    char16_t Unicode;
};
constexpr TSingleByteRec windowsSingleBytes[] = {
    {0x80, 0x0080},
    {0xA0, 0xF8F0},
    {0xFD, 0xF8F1},
    {0xFE, 0xF8F2},
    {0xFF, 0xF8F3},
};

struct TCp932Tables
{
    std::vector<char16_t> Decode = std::vector<char16_t>(0x10000, 0); // (lead << 8) | trail -> code point, 0: none
    std::vector<quint16> Encode = std::vector<quint16>(0x10000, 0);   // code point -> (lead << 8) | trail, 0: none
};

TCp932Tables buildCp932Tables()
{
    TCp932Tables tables;
    // Every pair once, each followed by LF (never inside a pair: trail bytes are 40 and above), so
    // that the decoded text splits back into one piece per pair.
    QByteArray pairs;
    QList<quint16> codes;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (!isLeadByte(quint8(lead))) {
            continue;
        }
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (!isTrailByte(quint8(trail))) {
                continue;
            }
            pairs += char(lead);
            pairs += char(trail);
            pairs += '\n';
            codes.append(quint16((lead << 8) | trail));
        }
    }
    QStringDecoder decoder("CP932");
    const QString decoded = decoder.decode(pairs);
    const QList<QStringView> pieces = QStringView(decoded).split(u'\n');
    QString assigned;
    QList<quint16> assignedCodes;
    for (qsizetype i = 0; i < codes.size() && i < pieces.size(); ++i) {
        const QStringView piece = pieces.at(i);
        if (piece.size() != 1 || piece.at(0) == u'\uFFFD' || piece.at(0) == u'\x1A') {
            continue;
        }
        const char16_t unicode = piece.at(0).unicode();
        tables.Decode[codes.at(i)] = unicode;
        if (tables.Encode[unicode] == 0) {
            tables.Encode[unicode] = codes.at(i); // the first code, until ICU names its choice below
            assigned += QChar(unicode);
            assigned += u'\n';
            assignedCodes.append(codes.at(i));
        }
    }
    // A character with two codes (NEC and IBM rows) is written with the code Windows writes,
    // which is ICU's choice too.
    QStringEncoder encoder("CP932");
    const QByteArray encoded = encoder.encode(assigned);
    const QList<QByteArray> written = encoded.split('\n');
    for (qsizetype i = 0; i < assignedCodes.size() && i < written.size(); ++i) {
        const QByteArray& code = written.at(i);
        if (code.size() != 2) {
            continue;
        }
        const quint16 chosen = quint16((quint8(code.at(0)) << 8) | quint8(code.at(1)));
        const char16_t unicode = tables.Decode[assignedCodes.at(i)];
        if (tables.Decode[chosen] == unicode) {
            tables.Encode[unicode] = chosen;
        }
    }
    return tables;
}

const TCp932Tables& cp932Tables()
{
    static const TCp932Tables tables = buildCp932Tables();
    return tables;
}

// offsets, when given, receives the first byte of each code unit.
QString decodeCp932(const QByteArray& bytes, QList<qsizetype>* offsets = nullptr)
{
    const TCp932Tables& tables = cp932Tables();
    QString text;
    text.reserve(bytes.size());
    const auto add = [&text, offsets](char16_t unit, qsizetype at) {
        text += QChar(unit);
        if (offsets != nullptr) {
            offsets->append(at);
        }
    };
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const auto b = quint8(bytes.at(i));
        if (b < 0x80) {
            add(char16_t(b), i);
            continue;
        }
        if (b >= 0xA1 && b <= 0xDF) { // half-width katakana
            add(char16_t(0xFF61 + (b - 0xA1)), i);
            continue;
        }
        if (isLeadByte(b)) {
            const quint8 trail = i + 1 < n ? quint8(bytes.at(i + 1)) : 0;
            if (isTrailByte(trail)) {
                const char16_t unicode = tables.Decode[(b << 8) | trail];
                if (unicode != 0) {
                    add(unicode, i);
                    ++i;
                    continue;
                }
                if (trail >= 0x80) {
                    // Neither byte of an unassigned pair can stand alone: keep both.
                    add(char16_t(byteEscapeBase + b), i);
                    add(char16_t(byteEscapeBase + trail), i + 1);
                    ++i;
                    continue;
                }
            }
            // A lead byte without a trail (before CR, LF, the end or an ASCII byte): the byte alone;
            // the next byte is read on its own.
            add(char16_t(byteEscapeBase + b), i);
            continue;
        }
        bool single = false;
        for (const TSingleByteRec& rec : windowsSingleBytes) {
            if (rec.Byte == b) {
                add(rec.Unicode, i);
                single = true;
                break;
            }
        }
        if (!single) {
            add(char16_t(byteEscapeBase + b), i);
        }
    }
    if (offsets != nullptr) {
        offsets->append(n);
    }
    return text;
}

std::optional<QByteArray> encodeCp932(QStringView text, QChar* offending)
{
    const TCp932Tables& tables = cp932Tables();
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            bytes += char(u);
            continue;
        }
        if (u >= 0xFF61 && u <= 0xFF9F) {
            bytes += char(0xA1 + (u - 0xFF61));
            continue;
        }
        if (u >= byteEscapeBase + 0x80 && u <= byteEscapeBase + 0xFF) {
            bytes += char(u - byteEscapeBase);
            continue;
        }
        bool single = false;
        for (const TSingleByteRec& rec : windowsSingleBytes) {
            if (rec.Unicode == u) {
                bytes += char(rec.Byte);
                single = true;
                break;
            }
        }
        if (single) {
            continue;
        }
        const quint16 code = c.isSurrogate() ? 0 : tables.Encode[u];
        if (code == 0) {
            if (offending != nullptr) {
                *offending = c;
            }
            return std::nullopt;
        }
        bytes += char(code >> 8);
        bytes += char(code & 0xFF);
    }
    return bytes;
}

// ---- Lines of bytes ----

// The bytes of each line, split where the text splits: at CR LF, CR or LF code units (a lone CR
// only with lbAny). In code page 932 and UTF-8 a CR or LF byte is never part of another character.
QList<QByteArray> splitRawLines(const QByteArray& body, TTextEncoding encoding, TLineBreaks breaks)
{
    const int unit = CodeUnitBytes(encoding);
    const auto unitAt = [&body, unit, encoding](qsizetype i) -> char16_t {
        if (unit == 1) {
            return char16_t(quint8(body.at(i)));
        }
        const auto first = quint8(body.at(i));
        const auto second = quint8(body.at(i + 1));
        return encoding == TTextEncoding::teUtf16LE ? char16_t(first | (second << 8)) : char16_t((first << 8) | second);
    };
    QList<QByteArray> lines;
    qsizetype start = 0;
    const qsizetype n = body.size() - (body.size() % unit);
    for (qsizetype i = 0; i < n; i += unit) {
        const char16_t c = unitAt(i);
        const bool crLf = c == u'\r' && i + unit < n && unitAt(i + unit) == u'\n';
        if (c == u'\n' || crLf || (c == u'\r' && breaks == TLineBreaks::lbAny)) {
            lines.append(body.mid(start, i - start));
            if (c == u'\r' && i + unit < n && unitAt(i + unit) == u'\n') {
                i += unit;
            }
            start = i + unit;
        }
    }
    if (start < body.size()) {
        lines.append(body.mid(start));
    }
    return lines;
}

bool isValidUtf8(const QByteArray& bytes)
{
    // Stateless: a sequence cut off at the end of the file is an error, not a part kept for more.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

bool isAscii(const QByteArray& bytes)
{
    for (const char c : bytes) {
        if (quint8(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

bool declaresUtf8(const QByteArray& bytes)
{
    static const QRegularExpression declaration(QStringLiteral(R"(^\s*<\?xml[^>]*\bencoding\s*=\s*["']utf-?8["'])"),
                                                QRegularExpression::CaseInsensitiveOption);
    return declaration.match(QString::fromLatin1(bytes.left(256))).hasMatch();
}

// ---- Why a write failed, in the user's words ----

struct TWriteReasonRec
{
    int Errno;
    const char* Reason;
};
const TWriteReasonRec writeReasons[] = {
    {ENOSPC, "ディスクの空き容量が足りません。"},
    {EFBIG, "ファイルの大きさの上限を超えます。"},
    {EROFS, "読み取り専用のドライブです。"},
    {EACCES, "書き込みが許可されていません。"},
    {EPERM, "書き込みが許可されていません。"},
};

QString writeReason(int error, const QString& platformText)
{
    if (IsQuotaExceeded(error)) {
        return QStringLiteral("ディスクの使用量の上限 (クォータ) を超えます。");
    }
    for (const TWriteReasonRec& rec : writeReasons) {
        if (rec.Errno == error) {
            return QString::fromUtf8(rec.Reason);
        }
    }
    return platformText;
}

} // namespace

int CodeUnitBytes(TTextEncoding encoding)
{
    return encoding == TTextEncoding::teUtf16LE || encoding == TTextEncoding::teUtf16BE ? 2 : 1;
}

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

TEncodingRec DetectEncoding(const QByteArray& bytes)
{
    if (bytes.startsWith(utf8Bom)) {
        return {TTextEncoding::teUtf8, true};
    }
    if (bytes.startsWith(utf16LEBom)) {
        return {TTextEncoding::teUtf16LE, true};
    }
    if (bytes.startsWith(utf16BEBom)) {
        return {TTextEncoding::teUtf16BE, true};
    }
    if (isAscii(bytes)) {
        return {declaresUtf8(bytes) ? TTextEncoding::teUtf8 : TTextEncoding::teCp932, false};
    }
    return {isValidUtf8(bytes) ? TTextEncoding::teUtf8 : TTextEncoding::teCp932, false};
}

QString DecodeCp932(const QByteArray& bytes)
{
    return decodeCp932(bytes);
}

namespace {
// The length of the well-formed UTF-8 sequence at bytes[at] (no overlong forms, no surrogates,
// nothing past U+10FFFF), or 0 when there is none.
qsizetype utf8SequenceLength(const QByteArray& bytes, qsizetype at)
{
    const auto byte = [&bytes](qsizetype i) {
        return quint8(bytes.at(i));
    };
    const quint8 lead = byte(at);
    if (lead < 0x80) {
        return 1;
    }
    qsizetype length = 0;
    quint8 low = 0x80;
    quint8 high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (at + length > bytes.size()) {
        return 0;
    }
    for (qsizetype i = 1; i < length; ++i) {
        const quint8 b = byte(at + i);
        if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xBF)) {
            return 0;
        }
    }
    return length;
}

// UTF-8 with every byte that is no part of a character kept as U+DC80-U+DCFF, as the code page
// 932 decoder keeps its stray bytes, so that a line written back gives the very same bytes.
QString decodeUtf8(const QByteArray& bytes, QList<qsizetype>* offsets = nullptr)
{
    QString text;
    text.reserve(bytes.size());
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype length = utf8SequenceLength(bytes, at);
        if (length == 0) {
            text += QChar(char16_t(byteEscapeBase + quint8(bytes.at(at))));
        } else if (QByteArrayView(bytes).sliced(at, length) == QByteArrayView(utf8Bom)) {
            // U+FEFF inside the text is a character like any other (Qt's decoder would drop it as a
            // mark, and its bytes would then belong to no character).
            text += QChar(char16_t(0xFEFF));
        } else {
            text += QString::fromUtf8(bytes.constData() + at, length);
        }
        if (offsets != nullptr) {
            // Both halves of a surrogate pair begin at the sequence's first byte.
            while (offsets->size() < text.size()) {
                offsets->append(at);
            }
        }
        at += std::max<qsizetype>(length, 1);
    }
    if (offsets != nullptr) {
        offsets->append(bytes.size());
    }
    return text;
}

bool isByteEscape(QChar c)
{
    return c.unicode() >= byteEscapeBase + 0x80 && c.unicode() <= byteEscapeBase + 0xFF;
}

QByteArray encodeUtf8(QStringView text)
{
    QByteArray bytes;
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isByteEscape(text.at(i))) {
            bytes += text.mid(from, i - from).toUtf8();
            bytes += char(text.at(i).unicode() - byteEscapeBase);
            from = i + 1;
        }
    }
    return bytes + text.mid(from).toUtf8();
}
} // namespace

QString DecodeText(const QByteArray& bytes, TTextEncoding encoding)
{
    switch (encoding) {
    case TTextEncoding::teUtf8:
        return decodeUtf8(bytes);
    case TTextEncoding::teUtf16LE:
        return QStringDecoder(QStringDecoder::Utf16LE, QStringConverter::Flag::ConvertInitialBom).decode(bytes);
    case TTextEncoding::teUtf16BE:
        return QStringDecoder(QStringDecoder::Utf16BE, QStringConverter::Flag::ConvertInitialBom).decode(bytes);
    case TTextEncoding::teCp932:
        break;
    }
    return decodeCp932(bytes);
}

std::optional<QByteArray> EncodeText(QStringView text, TTextEncoding encoding, QChar* offending)
{
    if (encoding == TTextEncoding::teCp932) {
        return encodeCp932(text, offending);
    }
    // The UTF encodings hold every character; a lone surrogate is the only thing they cannot,
    // but for a byte of a UTF-8 file that was no character, which goes back as that byte.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool paired = c.isHighSurrogate()
                                ? (i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
                                : !c.isLowSurrogate() || (encoding == TTextEncoding::teUtf8 && isByteEscape(c));
        if (!paired) {
            if (offending != nullptr) {
                *offending = c;
            }
            return std::nullopt;
        }
        if (c.isHighSurrogate()) {
            ++i;
        }
    }
    switch (encoding) {
    case TTextEncoding::teUtf16LE:
        return QStringEncoder(QStringEncoder::Utf16LE).encode(text);
    case TTextEncoding::teUtf16BE:
        return QStringEncoder(QStringEncoder::Utf16BE).encode(text);
    default:
        break;
    }
    return encodeUtf8(text);
}

TMappedTextRec DecodeMappedText(const QByteArray& bytes, TTextEncoding encoding)
{
    TMappedTextRec mapped;
    mapped.Offsets.reserve(bytes.size() + 1);
    switch (encoding) {
    case TTextEncoding::teCp932:
        mapped.Text = decodeCp932(bytes, &mapped.Offsets);
        return mapped;
    case TTextEncoding::teUtf8:
        mapped.Text = decodeUtf8(bytes, &mapped.Offsets);
        return mapped;
    case TTextEncoding::teUtf16LE:
    case TTextEncoding::teUtf16BE:
        break;
    }
    // One code unit from every two bytes, as it stands; an odd last byte is no character.
    const bool littleEndian = encoding == TTextEncoding::teUtf16LE;
    mapped.Text.reserve(bytes.size() / 2 + 1);
    qsizetype at = 0;
    for (; at + 1 < bytes.size(); at += 2) {
        const auto first = quint8(bytes.at(at));
        const auto second = quint8(bytes.at(at + 1));
        mapped.Text += QChar(char16_t(littleEndian ? (first | (second << 8)) : ((first << 8) | second)));
        mapped.Offsets.append(at);
    }
    if (at < bytes.size()) {
        mapped.Text += QChar(QChar::ReplacementCharacter);
        mapped.Offsets.append(at);
    }
    mapped.Offsets.append(bytes.size());
    return mapped;
}

std::optional<QByteArray> EditMappedBytes(const QByteArray& bytes,
                                          const TMappedTextRec& mapped,
                                          const QList<TTextEditRec>& edits,
                                          TTextEncoding encoding,
                                          QChar* offending)
{
    QByteArray out;
    out.reserve(bytes.size());
    qsizetype kept = 0;
    for (const TTextEditRec& edit : edits) {
        const std::optional<QByteArray> encoded = EncodeText(edit.Text, encoding, offending);
        if (!encoded) {
            return std::nullopt;
        }
        const qsizetype start = mapped.Offsets.at(edit.Start);
        out += bytes.mid(kept, start - kept);
        out += *encoded;
        kept = mapped.Offsets.at(edit.End);
    }
    out += bytes.mid(kept);
    return out;
}

TUtf8CountRec CountUtf8(const QByteArray& bytes)
{
    TUtf8CountRec count;
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype length = utf8SequenceLength(bytes, at);
        if (length == 0) {
            ++count.StrayBytes;
            ++at;
            continue;
        }
        if (length > 1) {
            ++count.Sequences;
        }
        at += length;
    }
    return count;
}

bool IsCp932Text(const QByteArray& bytes)
{
    const QString text = decodeCp932(bytes);
    return std::none_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return isByteEscape(c) || u == 0x0080 || (u >= 0xF8F0 && u <= 0xF8F3);
    });
}

TTextFileRec DecodeTextFile(const QByteArray& bytes, TLineBreaks breaks)
{
    TTextFileRec file;
    const TEncodingRec encoding = DetectEncoding(bytes);
    file.Encoding = encoding.Encoding;
    file.HasBom = encoding.HasBom;
    const QByteArray body = encoding.HasBom ? bytes.mid(bomOf(encoding.Encoding).size()) : bytes;
    file.RawLines = splitRawLines(body, file.Encoding, breaks);
    file.Lines.reserve(file.RawLines.size());
    for (const QByteArray& raw : std::as_const(file.RawLines)) {
        file.Lines.append(DecodeText(raw, file.Encoding));
    }
    return file;
}

bool FindUnencodable(const QString& text, TTextEncoding encoding, QChar* offending)
{
    return !EncodeText(text, encoding, offending).has_value();
}

QString EncodingDisplayName(TTextEncoding encoding)
{
    switch (encoding) {
    case TTextEncoding::teUtf8:
        return QStringLiteral("UTF-8");
    case TTextEncoding::teUtf16LE:
        return QStringLiteral("UTF-16LE");
    case TTextEncoding::teUtf16BE:
        return QStringLiteral("UTF-16BE");
    case TTextEncoding::teCp932:
        break;
    }
    return QStringLiteral("Shift_JIS");
}

QByteArray EncodeTextFile(const TTextFileRec& file)
{
    const std::optional<QByteArray> lineEnd = EncodeText(u"\r\n", file.Encoding);
    QByteArray bytes = file.HasBom ? bomOf(file.Encoding) : QByteArray();
    // Lines as read, by their text: a line that moved keeps its bytes too.
    QHash<QString, QByteArray> readLines;
    bool readLinesFilled = false;
    const auto readBytesOf = [&](const QString& line) -> std::optional<QByteArray> {
        if (!readLinesFilled) {
            readLinesFilled = true;
            for (const QByteArray& raw : file.RawLines) {
                const QString text = DecodeText(raw, file.Encoding);
                if (!readLines.contains(text)) {
                    readLines.insert(text, raw);
                }
            }
        }
        const auto found = readLines.constFind(line);
        return found == readLines.constEnd() ? std::nullopt : std::optional<QByteArray>(*found);
    };
    for (qsizetype i = 0; i < file.Lines.size(); ++i) {
        const QString& line = file.Lines.at(i);
        if (i < file.RawLines.size() && DecodeText(file.RawLines.at(i), file.Encoding) == line) {
            bytes += file.RawLines.at(i);
        } else if (const std::optional<QByteArray> read = readBytesOf(line)) {
            bytes += *read;
        } else {
            QChar offending;
            const std::optional<QByteArray> encoded = EncodeText(line, file.Encoding, &offending);
            if (!encoded) {
                throw EPelmorError(QStringLiteral("文字 '%1' (U+%2) は %3 で保存できないため、書き込みませんでした。")
                                       .arg(offending)
                                       .arg(offending.unicode(), 4, 16, QLatin1Char('0'))
                                       .arg(EncodingDisplayName(file.Encoding)));
            }
            bytes += *encoded;
        }
        bytes += *lineEnd;
    }
    return bytes;
}

QByteArray ReadFileBytes(const QString& path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        throw EPelmorError(QStringLiteral("ファイル %1 は開けません。 %2 ").arg(path, in.errorString()));
    }
    QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError) {
        throw EPelmorError(QStringLiteral("ファイル %1 は開けません。 %2 ").arg(path, in.errorString()));
    }
    return bytes;
}

TTextFileRec ReadTextFile(const QString& path, TLineBreaks breaks)
{
    return DecodeTextFile(ReadFileBytes(path), breaks);
}

void WriteFileAtomically(const QString& path, const QByteArray& bytes)
{
    // By default a write past the file size limit kills the process, and with it every change
    // the user has not saved yet.
    IgnoreFileSizeSignal();
    const auto fail = [&path](const QString& reason) {
        throw EPelmorError(QStringLiteral("ファイル \"%1\" を作成できません。%2").arg(path, reason));
    };
    // The file is replaced, not written into: a read-only file would be replaced all the same.
    // It exists: it is refused, not left uncreated, and the user is told what to change.
    const std::optional<TFileStatus> old = ReadFileStatus(path);
    if (old) {
        if (const std::optional<int> error = FileWriteRefusal(path, *old)) {
            throw EPelmorError(
                QStringLiteral("ファイル \"%1\" に書き込めません。%2")
                    .arg(path,
                         *error == EACCES || *error == EPERM ? QStringLiteral(
                             "読み取り専用のファイルか、書き込む許可がありません。"
                             "ファイルの読み取り専用を外すか、書き込む許可を与えてから、もう一度お試しください。")
                                                             : writeReason(*error, qt_error_string(*error))));
        }
    }
    QSaveFile out(path);
    // Unbuffered, so that the system's error of a failed write is still in errno when it returns:
    // Qt words a full disk and the file size limit as "Unknown error".
    errno = 0;
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        const int error = errno;
        fail(error == EACCES || error == EPERM ? QStringLiteral("フォルダー %1 に書き込む許可がありません。")
                                                     .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath()))
                                               : writeReason(error, out.errorString()));
    }
    if (old) {
        KeepModeAndOwner(out.handle(), *old);
    }
    errno = 0;
    if (out.write(bytes) != bytes.size()) {
        const QString reason = writeReason(errno, out.errorString());
        out.cancelWriting();
        fail(reason);
    }
    errno = 0;
    if (!out.commit()) {
        fail(writeReason(errno, out.errorString()));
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
