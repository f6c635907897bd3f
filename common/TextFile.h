#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Whole text files as the program reads and rewrites them: one encoding per file, decided by its
// bytes; split into lines at CR LF, CR or LF; written back whole in the encoding they were read
// in, with the mark when they had one, every line followed by CR LF. A line whose text was not
// changed is written back with the very bytes it was read with.

enum class TTextEncoding
{
    teCp932,
    teUtf8,
    teUtf16LE,
    teUtf16BE
};

struct TTextFileRec
{
    QStringList Lines;
    // The bytes of each line as read, without its line break; empty for a new file. A line whose
    // text still equals the decoding of these bytes is written back as these bytes.
    QList<QByteArray> RawLines;
    TTextEncoding Encoding = TTextEncoding::teCp932;
    bool HasBom = false;
};

// Lines of a text; a line break at the very end adds no empty line.
QStringList SplitLines(QStringView text);

// The encoding of a file's bytes. A byte-order mark decides (UTF-8, UTF-16LE, UTF-16BE). Without
// one: bytes that are valid UTF-8 and hold non-ASCII are UTF-8; bytes that are not valid UTF-8 are
// code page 932, whatever the declaration says; ASCII-only bytes are UTF-8 when an XML declaration
// names UTF-8, else code page 932.
struct TEncodingRec
{
    TTextEncoding Encoding = TTextEncoding::teCp932;
    bool HasBom = false;
};
TEncodingRec DetectEncoding(const QByteArray& bytes);

// Code page 932 as Windows has it. Every byte 00-7F is the same code point (ICU's table swaps 1A,
// 1C and 7F); 80, A0, FD, FE and FF are U+0080, U+F8F0-U+F8F3 as in Windows. Bytes that are no
// character (a lead byte without its trail, a pair that is not assigned) become U+DC80-U+DCFF,
// one per byte, and are written back as those bytes, so every byte string decodes and encodes
// back to itself except where a character has two codes (NEC and IBM rows).
QString DecodeCp932(const QByteArray& bytes);

// Decodes bytes without a mark in the encoding (code page 932 as above).
QString DecodeText(const QByteArray& bytes, TTextEncoding encoding);

// The bytes of the text in the encoding, without a mark; nullopt when a character cannot be held,
// with that character in offending.
std::optional<QByteArray> EncodeText(QStringView text, TTextEncoding encoding, QChar* offending = nullptr);

// Bytes per code unit of the encoding: 2 for UTF-16, else 1.
int CodeUnitBytes(TTextEncoding encoding);

// A text decoded from bytes with where the bytes of each of its code units begin, so that an edit
// of the text can be made in the bytes and leave every other byte as it was.
struct TMappedTextRec
{
    QString Text;
    QList<qsizetype> Offsets; // Offsets[i]: the first byte of code unit i; one more: the bytes' size
};

// Decodes bytes without a mark as DecodeText does; UTF-16 keeps a lone surrogate as it stands.
TMappedTextRec DecodeMappedText(const QByteArray& bytes, TTextEncoding encoding);

// A span [Start, End) of a text, in code units, and what takes its place.
struct TTextEditRec
{
    qsizetype Start = 0;
    qsizetype End = 0;
    QString Text;
};

// The bytes that were decoded into the mapped text, with each edit's span replaced by the edit's text in the encoding;
// every byte outside the spans stays. The edits are sorted and do not overlap. nullopt, with the
// character in offending, when the encoding cannot hold a character of an edit.
std::optional<QByteArray> EditMappedBytes(const QByteArray& bytes,
                                          const TMappedTextRec& mapped,
                                          const QList<TTextEditRec>& edits,
                                          TTextEncoding encoding,
                                          QChar* offending = nullptr);

// What bytes read as UTF-8 hold: well-formed sequences of two to four bytes, and bytes of 80-FF
// that are part of no well-formed sequence.
struct TUtf8CountRec
{
    qsizetype Sequences = 0;
    qsizetype StrayBytes = 0;
};
TUtf8CountRec CountUtf8(const QByteArray& bytes);

// Whether every byte is part of a character of code page 932 (the five bytes that Windows maps on
// their own, 80, A0 and FD-FF, count as none: other code page 932 decoders refuse them).
bool IsCp932Text(const QByteArray& bytes);

// Where a file's lines end: at CR LF, CR or LF (lbAny); or only at LF and CR LF (lbLineFeed), a
// lone CR staying inside its line, as an INI file is read on the clients' platform.
enum class TLineBreaks
{
    lbAny,
    lbLineFeed,
};

TTextFileRec DecodeTextFile(const QByteArray& bytes, TLineBreaks breaks = TLineBreaks::lbAny);

// Whether the text holds a character that the encoding cannot hold (the first one in offending).
bool FindUnencodable(const QString& text, TTextEncoding encoding, QChar* offending = nullptr);

// The record's bytes: the mark, then each line followed by CR LF. Raises EPelmorError when a
// character cannot be held by that encoding.
QByteArray EncodeTextFile(const TTextFileRec& file);

// The file's bytes. Raises EPelmorError, naming the file, when it cannot be read.
QByteArray ReadFileBytes(const QString& path);

// Reads and decodes a whole file. Raises "ファイル <path> は開けません。 <reason> ".
TTextFileRec ReadTextFile(const QString& path, TLineBreaks breaks = TLineBreaks::lbAny);

// Replaces the file's content at once: the bytes go to a temporary file beside it, which then
// takes the file's place with the old file's permissions. A failure part-way leaves the old file
// whole. Raises "ファイル "<path>" を作成できません。<reason>", the reason in Japanese for a full
// disk, the file size limit, a read-only folder or file system; a file that exists but may not be
// written raises "ファイル "<path>" に書き込めません。<reason>" with what to change. The file size limit's
// signal is ignored from the first write on: a write past it fails like any other.
void WriteFileAtomically(const QString& path, const QByteArray& bytes);

// EncodeTextFile, then WriteFileAtomically. Nothing is written when a character cannot be held.
void WriteTextFile(const QString& path, const TTextFileRec& file);

// Short Japanese name of an encoding, for messages.
QString EncodingDisplayName(TTextEncoding encoding);
