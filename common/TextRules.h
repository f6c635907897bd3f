#pragma once

#include <QString>

// Text rules shared by every subsystem. Texts are sequences of UTF-16 code units and are
// compared exactly, folding nothing.

// Removes every code unit from U+0000 to U+0020 at both ends; U+3000 stays.
QString TrimText(const QString& text);

// Every occurrence of find, matched left to right without overlap, replaced by replacement;
// a replacement is never searched again. An empty find changes nothing.
QString ReplaceAll(const QString& text, const QString& find, const QString& replacement);

// TrimText that also drops the ideographic space and the other Unicode spaces at both ends: what
// a pasted value may carry, for the texts the program checks and writes.
QString TrimBlanks(const QString& text);

// An address as the form keeps it: trimmed (TrimText), every U+2212 MINUS SIGN made U+FF0D
// FULLWIDTH HYPHEN-MINUS.
QString CleanAddressText(const QString& text);

// Number of leading positions at which a and b hold the same code unit.
qsizetype CommonPrefixLength(const QString& a, const QString& b);

// The text as a JavaScript string literal in double quotes that reads back as exactly the same text:
// backslash, quote, line terminators (CR, LF, U+2028, U+2029), other control characters and the
// characters that would end a script element are escaped.
QString ToScriptStringLiteral(const QString& text);

// JSON text as it may stand in script, inside a script element too: "<" written \u003C (so no
// "</script>", "<!--" or "<script" of a value can end the element or change how it is read), and
// U+2028 and U+2029 written as escapes. Reads back as the same JSON value.
QString ToScriptJson(const QString& json);

// A number as typed with a Japanese input method, in ASCII: full-width digits, full stop,
// comma, plus and minus (U+FF0D and U+2212) become their ASCII forms; everything else stays.
QString ToAsciiNumberText(const QString& text);

// How much of a text from outside the program (a page, a service, a file) a message shows.
constexpr qsizetype outsideTextLength = 200;

// A text from outside the program as a message quotes it: at most most characters (then "…"),
// each control character and line or paragraph separator written <U+XXXX>, so that it stays on
// its line and cannot pass for the program's own words.
QString OutsideText(const QString& text, qsizetype most = outsideTextLength);

// The most a box of the program shows: characters and lines.
constexpr qsizetype boxTextLength = 2000;
constexpr qsizetype boxTextLines = 40;

// The text a box shows of a message: at most boxTextLength characters and boxTextLines lines
// (then "…"); its line breaks stay, every other control character is written <U+XXXX>.
QString BoxText(const QString& text);
