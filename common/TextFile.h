#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Whole text files as the program reads and rewrites them: decoded by their byte-order mark,
// otherwise as code page 932; split into lines at CR LF, CR or LF; written back in the encoding
// they were read in, with the mark when they had one, every line followed by CR LF.

enum class TTextEncoding { teCp932, teUtf8, teUtf16LE, teUtf16BE };

// How a file without a byte-order mark is told apart.
enum class TUtf8Detection {
    udMarkOnly,        // no mark: code page 932
    udAlsoWithoutMark, // no mark: UTF-8 when an XML declaration names it, or when the bytes are
                       // valid UTF-8 and not valid code page 932
};

struct TTextFileRec
{
    QStringList Lines;
    TTextEncoding Encoding = TTextEncoding::teCp932;
    bool HasBom = false;
};

// Lines of a text; a line break at the very end adds no empty line.
QStringList SplitLines(QStringView text);

// Decodes bytes as code page 932 (true Windows code page 932, both ways).
QString DecodeCp932(const QByteArray& bytes);

TTextFileRec DecodeTextFile(const QByteArray& bytes, TUtf8Detection detection = TUtf8Detection::udMarkOnly);

// The first character of text that the encoding cannot hold, or an empty optional-like null QChar
// with found == false.
bool FindUnencodable(const QString& text, TTextEncoding encoding, QChar* offending = nullptr);

// Encodes the lines (each followed by CR LF) in the record's encoding, with its mark.
// Raises EPelmorError when a character cannot be held by that encoding.
QByteArray EncodeTextFile(const TTextFileRec& file);

// Reads and decodes a whole file. Raises "ファイル <path> は開けません。 <reason> ".
TTextFileRec ReadTextFile(const QString& path, TUtf8Detection detection = TUtf8Detection::udMarkOnly);

// Replaces the file's content at once: the bytes go to a temporary file beside it, which then
// takes the file's place with the old file's permissions. A failure part-way leaves the old file
// whole. Raises "ファイル "<path>" を作成できません。<reason>".
void WriteFileAtomically(const QString& path, const QByteArray& bytes);

// EncodeTextFile, then WriteFileAtomically. Nothing is written when a character cannot be held.
void WriteTextFile(const QString& path, const TTextFileRec& file);

// Short Japanese name of an encoding, for messages.
QString EncodingDisplayName(TTextEncoding encoding);
