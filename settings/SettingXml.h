#pragma once

#include "common/TextFile.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The client's Setting.xml as XML: its encoding, and where its elements stand in its text.
//
// The file is decoded as a whole with where each character's bytes begin, so that an element's
// content is replaced in the bytes and every other byte stays as it was: indentation, line ends, a
// missing last line end, the byte-order mark, the declaration.

// The settings file as read.
struct TSettingTextRec
{
    QByteArray Bytes; // the whole file, the mark included
    TTextEncoding Encoding = TTextEncoding::teUtf8;
    bool HasBom = false;
    TMappedTextRec Body; // the text after the mark, with where each code unit's bytes begin
    // The encoding the XML declaration names, as written; empty without one.
    QString DeclaredEncoding;
    // The declaration names an encoding that an XML reader would read the file in instead of
    // Encoding (another one than the mark's, code page 932 over bytes that are not, a UTF-16 over
    // unmarked bytes holding a NUL byte, or a known encoding this program does not write): only
    // ASCII may be written into the file. A
    // UTF-16 declaration over unmarked bytes without a NUL byte (which cannot be UTF-16), and a
    // name no converter knows, leave the bytes to decide, as readers do.
    bool ForeignDeclaration = false;
};

// The encoding of the settings file's bytes, as an XML reader would read them where the file lets
// it, else by the bytes as they are:
// - a byte-order mark decides (UTF-8, UTF-16LE, UTF-16BE);
// - bytes that are valid in the encoding the declaration names (UTF-8 or code page 932 under any
//   of its names) are in that encoding; without a declaration valid UTF-8 (ASCII alone included:
//   XML's default) is UTF-8;
// - otherwise UTF-8 when the bytes are UTF-8 apart from a few stray bytes (IsUtf8WithStrayBytes),
//   else code page 932. So code page 932 bytes under a UTF-8 declaration stay code page 932.
TSettingTextRec DecodeSettingText(const QByteArray& bytes);

// Whether the name is one of those under which declarations name UTF-8, code page 932 or UTF-16,
// the encodings this program writes.
bool IsWrittenEncodingName(const QString& name);

// Whether bytes that are not all UTF-8 are UTF-8 with a few stray bytes: at least four well-formed
// multi-byte sequences, and at least twice as many as stray bytes.
bool IsUtf8WithStrayBytes(const TUtf8CountRec& count);

// Reads and decodes the file. Raises "ファイル <path> は開けません。 <reason> ".
TSettingTextRec ReadSettingText(const QString& path);

enum class TElementFound
{
    efFound,
    efMissing,
    efUnclear // the element cannot be told apart for sure, or holds other elements
};

// One element of the file, the root element's own child of its name (not in a comment, a CDATA
// section, a processing instruction or the document type declaration). Positions are code units of
// the text.
struct TSettingElementRec
{
    QString Name;
    TElementFound Found = TElementFound::efMissing;
    qsizetype Start = 0; // its start tag's "<"
    // Just after its start tag; in an empty-element tag, where the blanks before its "/>" begin.
    qsizetype StartTagEnd = 0;
    qsizetype ContentEnd = 0; // its end tag's "<"; End for an empty-element tag
    qsizetype End = 0;        // just after its end tag or its empty-element tag
    bool EmptyTag = false;    // written as "<name/>" or "<name ... />"
    // The nil attribute (xsi:nil, i:nil: any attribute named nil with a prefix) with the blanks
    // before it; -1 when the start tag has none.
    qsizetype NilStart = -1;
    qsizetype NilEnd = -1;
    // The text content, references resolved, CDATA sections as they are, comments and processing
    // instructions left out, line ends as LF.
    QString Value;
    int Line = 0; // from 1: the line of its start tag, or where the search lost its way
    // efUnclear: why, in Japanese, beginning with the line ("12 行目の ...").
    QString Problem;
};

enum class TElementSearch
{
    esXmlReader, // Qt's XML reader when the text is well-formed XML, else the tags as below
    esTags       // the tags read one by one, also where the text is not well-formed XML
};

// The element of each name that the client reads: the root element's own child of that name (or a
// top-level element, in a file without one root). A text that is not well-formed XML is read tag by
// tag; where a comment, CDATA section, processing instruction, declaration or tag is not closed,
// the elements not found before it are efUnclear (nothing after it can be told apart for sure). An
// element that holds another element, or whose end tag is missing, is efUnclear too, and so is a
// name with two such children (the problem names both lines), or with none but an element of the
// name deeper down or written with a namespace prefix ("<s:lon>").
QList<TSettingElementRec>
FindSettingElements(const QString& text, const QStringList& names, TElementSearch search = TElementSearch::esXmlReader);

// The text with &, < and > written as entity references.
QString EscapeElementText(const QString& value);

// The edits of the text that make the element hold the value: its content replaced; an
// empty-element tag becomes a start tag, the value and the end tag; the nil attribute goes.
QList<TTextEditRec> ElementEdits(const TSettingElementRec& element, const QString& value);

// The text with the edits made (sorted, not overlapping).
QString ApplyTextEdits(const QString& text, const QList<TTextEditRec>& edits);

// The line (from 1) of a position in the text; lines end at CR LF, CR or LF.
int LineAt(const QString& text, qsizetype position);
