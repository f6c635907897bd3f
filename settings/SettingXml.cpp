#include "settings/SettingXml.h"

#include "common/PelmorError.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QXmlStreamReader>

#include <algorithm>
#include <optional>
#include <utility>

namespace {
// ---- The encoding ----

enum class TCharsetFamily
{
    cfNone, // no declaration, or one without an encoding
    cfUtf8,
    cfCp932,
    cfUtf16,
    cfOther
};

struct TCharsetNameRec
{
    const char* Name; // lower case
    TCharsetFamily Family;
};

// The names under which XML declarations name the encodings this program writes. Qt's XML reader
// (ICU) reads every code page 932 name here as code page 932.
constexpr TCharsetNameRec charsetNames[] = {
    {"utf-8", TCharsetFamily::cfUtf8},
    {"utf8", TCharsetFamily::cfUtf8},
    {"shift_jis", TCharsetFamily::cfCp932},
    {"shift-jis", TCharsetFamily::cfCp932},
    {"sjis", TCharsetFamily::cfCp932},
    {"x-sjis", TCharsetFamily::cfCp932},
    {"ms_kanji", TCharsetFamily::cfCp932},
    {"csshiftjis", TCharsetFamily::cfCp932},
    {"windows-31j", TCharsetFamily::cfCp932},
    {"cswindows31j", TCharsetFamily::cfCp932},
    {"cp932", TCharsetFamily::cfCp932},
    {"ms932", TCharsetFamily::cfCp932},
    {"x-ms-cp932", TCharsetFamily::cfCp932},
    {"utf-16", TCharsetFamily::cfUtf16},
    {"utf-16le", TCharsetFamily::cfUtf16},
    {"utf-16be", TCharsetFamily::cfUtf16},
    {"utf16", TCharsetFamily::cfUtf16},
};

TCharsetFamily familyOfName(const QString& name)
{
    if (name.isEmpty()) {
        return TCharsetFamily::cfNone;
    }
    const QString lower = name.toLower();
    for (const TCharsetNameRec& rec : charsetNames) {
        if (lower == QLatin1String(rec.Name)) {
            return rec.Family;
        }
    }
    return TCharsetFamily::cfOther;
}

TCharsetFamily familyOf(TTextEncoding encoding)
{
    switch (encoding) {
    case TTextEncoding::teUtf8:
        return TCharsetFamily::cfUtf8;
    case TTextEncoding::teCp932:
        return TCharsetFamily::cfCp932;
    case TTextEncoding::teUtf16LE:
    case TTextEncoding::teUtf16BE:
        break;
    }
    return TCharsetFamily::cfUtf16;
}

// The encoding named by the XML declaration at the start of the text; empty without one.
QString declaredEncoding(QStringView start)
{
    static const QRegularExpression declaration(
        QStringLiteral(R"re(^\s*<\?xml\s[^>]*?\bencoding\s*=\s*(?:"([^"<>]*)"|'([^'<>]*)'))re"));
    const QRegularExpressionMatch match = declaration.match(start.left(512).toString());
    if (!match.hasMatch()) {
        return {};
    }
    return match.hasCaptured(1) ? match.captured(1) : match.captured(2);
}

// Whether an encoding of this name can be written (ICU's names and aliases).
bool isKnownEncodingName(const QString& name)
{
    return QStringEncoder(name.toLatin1().constData()).isValid();
}

TTextEncoding encodingOfUnmarked(const QByteArray& bytes, TCharsetFamily declared)
{
    if (declared == TCharsetFamily::cfCp932 && IsCp932Text(bytes)) {
        return TTextEncoding::teCp932;
    }
    const TUtf8CountRec count = CountUtf8(bytes);
    if (count.StrayBytes == 0) {
        return TTextEncoding::teUtf8;
    }
    return IsUtf8WithStrayBytes(count) ? TTextEncoding::teUtf8 : TTextEncoding::teCp932;
}

qsizetype markLength(TTextEncoding encoding)
{
    return encoding == TTextEncoding::teUtf8 ? 3 : 2;
}

// ---- Tags ----

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

bool isNameStart(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'_' || u == u':' || u >= 0x80;
}

bool isNameChar(QChar c)
{
    const char16_t u = c.unicode();
    return isNameStart(c) || (u >= u'0' && u <= u'9') || u == u'-' || u == u'.';
}

// A "<" that can only begin markup: a tag, a comment, a CDATA section, a declaration or a
// processing instruction. Any other "<" (before a blank, a digit, the end) is text.
bool isMarkupStart(const QString& text, qsizetype at)
{
    if (at + 1 >= text.size() || text.at(at) != u'<') {
        return false;
    }
    const QChar next = text.at(at + 1);
    return next == u'!' || next == u'?' || next == u'/' || isNameStart(next);
}

enum class TTokenKind
{
    tkText,
    tkComment,
    tkCData,
    tkInstruction,
    tkDeclaration, // <!DOCTYPE ...> and any other <!...>
    tkStartTag,
    tkEndTag,
    tkBroken // markup that is not closed: nothing after it can be told apart for sure
};

struct TAttributeRec
{
    qsizetype Start = 0; // the first blank before its name
    qsizetype End = 0;   // just after its value
    QString Name;
};

struct TTokenRec
{
    TTokenKind Kind = TTokenKind::tkText;
    qsizetype Start = 0;
    qsizetype End = 0;
    QString Name; // of a tag
    bool EmptyTag = false;
    qsizetype CloseStart = 0; // an empty-element tag: where the blanks before its "/>" begin
    QList<TAttributeRec> Attributes;
    // tkBroken: what is not closed, e.g. "コメントが閉じていない"; a Latin word first is set off by a
    // space, as it is after "の" in the message.
    QString Problem;
};

TTokenRec broken(qsizetype start, const QString& problem)
{
    TTokenRec token;
    token.Kind = TTokenKind::tkBroken;
    token.Start = start;
    token.End = start;
    token.Problem = problem;
    return token;
}

// Markup from at to just after the first closing text after from; broken when there is none.
TTokenRec closedBy(
    const QString& text, qsizetype at, qsizetype from, QLatin1String closing, TTokenKind kind, const QString& problem)
{
    const qsizetype close = text.indexOf(closing, from);
    if (close < 0) {
        return broken(at, problem);
    }
    TTokenRec token;
    token.Kind = kind;
    token.Start = at;
    token.End = close + closing.size();
    return token;
}

qsizetype skipBlanks(const QString& text, qsizetype at)
{
    while (at < text.size() && isBlank(text.at(at))) {
        ++at;
    }
    return at;
}

qsizetype skipName(const QString& text, qsizetype at)
{
    while (at < text.size() && isNameChar(text.at(at))) {
        ++at;
    }
    return at;
}

TTokenRec scanDoctype(const QString& text, qsizetype at)
{
    const QString problem = QStringLiteral(" DOCTYPE 宣言が閉じていない");
    qsizetype pos = at + 9;
    bool inSubset = false;
    while (pos < text.size()) {
        const QChar c = text.at(pos);
        if (c == u'"' || c == u'\'') {
            const qsizetype close = text.indexOf(c, pos + 1);
            if (close < 0) {
                return broken(at, problem);
            }
            pos = close + 1;
        } else if (inSubset && QStringView(text).mid(pos).startsWith(QLatin1String("<!--"))) {
            const qsizetype close = text.indexOf(QLatin1String("-->"), pos + 4);
            if (close < 0) {
                return broken(at, problem);
            }
            pos = close + 3;
        } else if (inSubset && QStringView(text).mid(pos).startsWith(QLatin1String("<?"))) {
            const qsizetype close = text.indexOf(QLatin1String("?>"), pos + 2);
            if (close < 0) {
                return broken(at, problem);
            }
            pos = close + 2;
        } else if (c == u'[' && !inSubset) {
            inSubset = true;
            ++pos;
        } else if (c == u']' && inSubset) {
            inSubset = false;
            ++pos;
        } else if (c == u'>' && !inSubset) {
            TTokenRec token;
            token.Kind = TTokenKind::tkDeclaration;
            token.Start = at;
            token.End = pos + 1;
            return token;
        } else {
            ++pos;
        }
    }
    return broken(at, problem);
}

TTokenRec scanStartTag(const QString& text, qsizetype at)
{
    const QString problem = QStringLiteral("タグが正しく閉じていない");
    TTokenRec token;
    token.Kind = TTokenKind::tkStartTag;
    token.Start = at;
    qsizetype pos = skipName(text, at + 1);
    token.Name = text.mid(at + 1, pos - at - 1);
    while (true) {
        const qsizetype blanksFrom = pos;
        pos = skipBlanks(text, pos);
        if (pos >= text.size()) {
            return broken(at, problem);
        }
        const QChar c = text.at(pos);
        if (c == u'>') {
            token.End = pos + 1;
            return token;
        }
        if (c == u'/') {
            if (pos + 1 < text.size() && text.at(pos + 1) == u'>') {
                token.EmptyTag = true;
                token.CloseStart = blanksFrom;
                token.End = pos + 2;
                return token;
            }
            return broken(at, problem);
        }
        if (!isNameStart(c)) {
            return broken(at, problem);
        }
        TAttributeRec attribute;
        attribute.Start = blanksFrom;
        const qsizetype nameEnd = skipName(text, pos);
        attribute.Name = text.mid(pos, nameEnd - pos);
        pos = skipBlanks(text, nameEnd);
        if (pos < text.size() && text.at(pos) == u'=') {
            pos = skipBlanks(text, pos + 1);
            if (pos >= text.size() || (text.at(pos) != u'"' && text.at(pos) != u'\'')) {
                return broken(at, problem);
            }
            const qsizetype close = text.indexOf(text.at(pos), pos + 1);
            // A "<" in an attribute's value is not XML: the tag may end anywhere.
            if (close < 0 || QStringView(text).mid(pos + 1, close - pos - 1).contains(u'<')) {
                return broken(at, problem);
            }
            pos = close + 1;
            attribute.End = pos;
        } else {
            attribute.End = nameEnd; // a name without a value, as hand edits leave it
        }
        token.Attributes.append(attribute);
    }
}

// The token that begins at at.
TTokenRec scanToken(const QString& text, qsizetype at)
{
    if (!isMarkupStart(text, at)) {
        TTokenRec token;
        token.Start = at;
        qsizetype next = text.indexOf(u'<', at + 1);
        while (next >= 0 && !isMarkupStart(text, next)) {
            next = text.indexOf(u'<', next + 1);
        }
        token.End = next < 0 ? text.size() : next;
        return token;
    }
    const QStringView rest = QStringView(text).mid(at);
    if (rest.startsWith(QLatin1String("<!--"))) {
        return closedBy(
            text, at, at + 4, QLatin1String("-->"), TTokenKind::tkComment, QStringLiteral("コメントが閉じていない"));
    }
    if (rest.startsWith(QLatin1String("<![CDATA["))) {
        return closedBy(text,
                        at,
                        at + 9,
                        QLatin1String("]]>"),
                        TTokenKind::tkCData,
                        QStringLiteral(" CDATA セクションが閉じていない"));
    }
    if (rest.startsWith(QLatin1String("<?"))) {
        return closedBy(
            text, at, at + 2, QLatin1String("?>"), TTokenKind::tkInstruction, QStringLiteral("処理命令が閉じていない"));
    }
    if (rest.startsWith(QLatin1String("<!DOCTYPE"))) {
        return scanDoctype(text, at);
    }
    if (rest.startsWith(QLatin1String("<!"))) {
        return closedBy(
            text, at, at + 2, QLatin1String(">"), TTokenKind::tkDeclaration, QStringLiteral("宣言が閉じていない"));
    }
    if (rest.startsWith(QLatin1String("</"))) {
        const qsizetype nameEnd = skipName(text, at + 2);
        const qsizetype close = skipBlanks(text, nameEnd);
        if (nameEnd == at + 2 || !isNameStart(text.at(at + 2)) || close >= text.size() || text.at(close) != u'>') {
            return broken(at, QStringLiteral("タグが正しく閉じていない"));
        }
        TTokenRec token;
        token.Kind = TTokenKind::tkEndTag;
        token.Start = at;
        token.End = close + 1;
        token.Name = text.mid(at + 2, nameEnd - at - 2);
        return token;
    }
    return scanStartTag(text, at);
}

// ---- Values ----

QString withLfLineEnds(QStringView text)
{
    QString out = text.toString();
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return out.replace(u'\r', u'\n');
}

bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
           || (c >= 0x10000 && c <= 0x10FFFF);
}

// The character a reference between "&" and ";" stands for; none for any other name.
std::optional<QString> referenced(QStringView name)
{
    static const std::pair<QLatin1String, QChar> predefined[] = {
        {QLatin1String("lt"), u'<'},
        {QLatin1String("gt"), u'>'},
        {QLatin1String("amp"), u'&'},
        {QLatin1String("quot"), u'"'},
        {QLatin1String("apos"), u'\''},
    };
    for (const auto& [entity, c] : predefined) {
        if (name == entity) {
            return QString(c);
        }
    }
    if (!name.startsWith(u'#') || name.size() < 2) {
        return std::nullopt;
    }
    const bool hex = name.at(1) == u'x';
    const QStringView digits = name.mid(hex ? 2 : 1);
    bool ok = false;
    const uint code = digits.toUInt(&ok, hex ? 16 : 10);
    const bool plainDigits = std::all_of(digits.begin(), digits.end(), [hex](QChar c) {
        return c.isDigit() || (hex && QStringLiteral("abcdefABCDEF").contains(c));
    });
    if (!ok || !plainDigits || digits.isEmpty() || !isXmlChar(code)) {
        return std::nullopt;
    }
    const char32_t ucs4 = code;
    return QString::fromUcs4(&ucs4, 1);
}

// Text as an XML reader gives it: line ends as LF, then character and entity references resolved.
// A reference that names nothing known stays as it is.
QString resolvedText(QStringView raw)
{
    const QString text = withLfLineEnds(raw);
    QString out;
    out.reserve(text.size());
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype amp = text.indexOf(u'&', at);
        if (amp < 0) {
            out += QStringView(text).mid(at);
            break;
        }
        out += QStringView(text).mid(at, amp - at);
        // A reference is short: look no further for its ";".
        qsizetype semicolon = amp + 1;
        while (semicolon < text.size() && semicolon - amp <= 64 && text.at(semicolon) != u';') {
            ++semicolon;
        }
        const std::optional<QString> character = semicolon >= text.size() || text.at(semicolon) != u';'
                                                     ? std::nullopt
                                                     : referenced(QStringView(text).mid(amp + 1, semicolon - amp - 1));
        if (character) {
            out += *character;
            at = semicolon + 1;
        } else {
            out += u'&';
            at = amp + 1;
        }
    }
    return out;
}

// ---- The search ----

QString unclearAfter(const QString& text, const TTokenRec& token, const QString& name)
{
    return QStringLiteral("%1 行目の%2ため、%3 の要素の位置が定まりません")
        .arg(LineAt(text, token.Start))
        .arg(token.Problem, name);
}

QString holdsElements(int line, const QString& name)
{
    return QStringLiteral("%1 行目の %2 の要素は中に別の要素を含むため、値を書き込めません").arg(line).arg(name);
}

QString lacksEndTag(int line, const QString& name)
{
    return QStringLiteral("%1 行目の %2 の要素に終了タグがないため、値を書き込めません").arg(line).arg(name);
}

void fillFromStartTag(TSettingElementRec& element, const QString& text, const TTokenRec& tag)
{
    element.Start = tag.Start;
    element.Line = LineAt(text, tag.Start);
    element.EmptyTag = tag.EmptyTag;
    element.StartTagEnd = tag.EmptyTag ? tag.CloseStart : tag.End;
    element.ContentEnd = tag.End;
    element.End = tag.End;
    for (qsizetype i = 0; i < tag.Attributes.size(); ++i) {
        const TAttributeRec& attribute = tag.Attributes.at(i);
        // xsi:nil as XML serialisers write it, whatever the prefix is bound to.
        const qsizetype colon = attribute.Name.lastIndexOf(u':');
        if (colon > 0 && QStringView(attribute.Name).mid(colon + 1) == QLatin1String("nil")) {
            // An attribute written right after it (no blank between, as hand edits leave it) keeps
            // the blanks before the nil, or it would join the element's name.
            const bool nextTouches =
                i + 1 < tag.Attributes.size() && skipBlanks(text, tag.Attributes.at(i + 1).Start) == attribute.End;
            element.NilStart = nextTouches ? skipBlanks(text, attribute.Start) : attribute.Start;
            element.NilEnd = attribute.End;
        }
    }
    if (tag.EmptyTag) {
        element.Found = TElementFound::efFound;
    }
}

QString twoElements(int firstLine, int secondLine, const QString& name)
{
    const QString lines = firstLine == secondLine ? QStringLiteral("%1 行目").arg(firstLine)
                                                  : QStringLiteral("%1 行目と %2 行目").arg(firstLine).arg(secondLine);
    return QStringLiteral("%1に %2 の要素が 2 つあるため、どちらに書き込むか定まりません").arg(lines, name);
}

QString notUnderRoot(int line, const QString& name)
{
    return QStringLiteral("%1 行目の %2 の要素はルート要素の直下にないため、値を書き込めません").arg(line).arg(name);
}

QString prefixedElement(int line, const QString& name, const QString& written)
{
    return QStringLiteral("%1 行目の %2 の要素は名前空間の接頭辞付き (%3) で書かれているため、値を書き込めません")
        .arg(line)
        .arg(name, written);
}

// The client reads each value from the root element's own child of that name (a file without one
// root, as hand edits leave it: a top-level element). Other elements of the name (inside another
// element, or written with a prefix) are not the client's value: they only name what the file
// lacks.
class TElementChoice
{
public:
    explicit TElementChoice(QList<TSettingElementRec> elements)
        : FElements(std::move(elements))
        , FDeepLines(FElements.size(), 0)
        , FPrefixedLines(FElements.size(), 0)
        , FPrefixedNames(FElements.size())
    {
    }

    QList<TSettingElementRec>& Elements() { return FElements; }

    // Whether a start tag of this name is one of the names or one of them with a prefix.
    bool Concerns(QStringView name) const { return indexOf(name) >= 0 || prefixedIndexOf(name) >= 0; }

    // A start tag of the name on the line; underRoot: the root's own child or a top-level element.
    // The index of the element to read from this tag; -1 when it is no element to read.
    qsizetype Take(const QString& name, int line, bool underRoot)
    {
        const qsizetype index = indexOf(name);
        if (index < 0) {
            const qsizetype prefixed = prefixedIndexOf(name);
            if (prefixed >= 0 && FPrefixedLines[prefixed] == 0) {
                FPrefixedLines[prefixed] = line;
                FPrefixedNames[prefixed] = name;
            }
            return -1;
        }
        if (!underRoot) {
            if (FDeepLines[index] == 0) {
                FDeepLines[index] = line;
            }
            return -1;
        }
        TSettingElementRec& element = FElements[index];
        if (element.Line == 0) {
            return index;
        }
        if (element.Found == TElementFound::efFound) {
            element.Found = TElementFound::efUnclear;
            element.Problem = twoElements(element.Line, line, element.Name);
        }
        return -1;
    }

    QList<TSettingElementRec> Finish()
    {
        for (qsizetype i = 0; i < FElements.size(); ++i) {
            TSettingElementRec& element = FElements[i];
            if (element.Found != TElementFound::efMissing || element.Line != 0) {
                continue;
            }
            if (FPrefixedLines[i] != 0) {
                element.Found = TElementFound::efUnclear;
                element.Line = FPrefixedLines[i];
                element.Problem = prefixedElement(element.Line, element.Name, FPrefixedNames[i]);
            } else if (FDeepLines[i] != 0) {
                element.Found = TElementFound::efUnclear;
                element.Line = FDeepLines[i];
                element.Problem = notUnderRoot(element.Line, element.Name);
            }
        }
        return FElements;
    }

private:
    qsizetype indexOf(QStringView name) const
    {
        for (qsizetype i = 0; i < FElements.size(); ++i) {
            if (FElements.at(i).Name == name) {
                return i;
            }
        }
        return -1;
    }

    qsizetype prefixedIndexOf(QStringView name) const
    {
        const qsizetype colon = name.lastIndexOf(u':');
        return colon > 0 ? indexOf(name.mid(colon + 1)) : -1;
    }

    QList<TSettingElementRec> FElements;
    QList<int> FDeepLines;
    QList<int> FPrefixedLines;
    QStringList FPrefixedNames;
};

QList<TSettingElementRec> namedElements(const QStringList& names)
{
    QList<TSettingElementRec> elements;
    for (const QString& name : names) {
        TSettingElementRec element;
        element.Name = name;
        elements.append(element);
    }
    return elements;
}

// The content of an element from its start tag on. Returns where the search goes on: after its
// end tag, or at the token that ended it otherwise.
qsizetype readContent(const QString& text, TSettingElementRec& element, qsizetype at)
{
    QString value;
    while (at < text.size()) {
        const TTokenRec token = scanToken(text, at);
        switch (token.Kind) {
        case TTokenKind::tkText:
            value += resolvedText(QStringView(text).mid(token.Start, token.End - token.Start));
            break;
        case TTokenKind::tkCData:
            value += withLfLineEnds(QStringView(text).mid(token.Start + 9, token.End - token.Start - 12));
            break;
        case TTokenKind::tkComment:
        case TTokenKind::tkInstruction:
        case TTokenKind::tkDeclaration:
            break;
        case TTokenKind::tkEndTag:
            if (token.Name == element.Name) {
                element.Found = TElementFound::efFound;
                element.ContentEnd = token.Start;
                element.End = token.End;
                element.Value = value;
                return token.End;
            }
            element.Found = TElementFound::efUnclear;
            element.Problem = lacksEndTag(element.Line, element.Name);
            return token.Start;
        case TTokenKind::tkStartTag:
            element.Found = TElementFound::efUnclear;
            element.Problem = holdsElements(element.Line, element.Name);
            return token.Start;
        case TTokenKind::tkBroken:
            element.Found = TElementFound::efUnclear;
            element.Problem = unclearAfter(text, token, element.Name);
            return token.Start;
        }
        at = token.End;
    }
    element.Found = TElementFound::efUnclear;
    element.Problem = lacksEndTag(element.Line, element.Name);
    return at;
}

QList<TSettingElementRec> searchTags(const QString& text, const QStringList& names)
{
    TElementChoice choice(namedElements(names));
    qsizetype at = 0;
    int depth = 0; // elements open around the token
    while (at < text.size()) {
        const TTokenRec token = scanToken(text, at);
        if (token.Kind == TTokenKind::tkBroken) {
            for (TSettingElementRec& element : choice.Elements()) {
                if (element.Found == TElementFound::efMissing) {
                    element.Found = TElementFound::efUnclear;
                    element.Line = LineAt(text, token.Start);
                    element.Problem = unclearAfter(text, token, element.Name);
                }
            }
            break;
        }
        at = token.End;
        if (token.Kind == TTokenKind::tkEndTag) {
            depth = std::max(0, depth - 1);
            continue;
        }
        if (token.Kind != TTokenKind::tkStartTag) {
            continue;
        }
        const qsizetype index =
            choice.Concerns(token.Name) ? choice.Take(token.Name, LineAt(text, token.Start), depth <= 1) : -1;
        if (index < 0) {
            depth += token.EmptyTag ? 0 : 1;
            continue;
        }
        TSettingElementRec& element = choice.Elements()[index];
        fillFromStartTag(element, text, token);
        if (!token.EmptyTag) {
            at = readContent(text, element, token.End);
            // Not closed by its end tag: what follows is inside it.
            depth += element.Found == TElementFound::efFound ? 0 : 1;
        }
    }
    return choice.Finish();
}

// The tag the reader reported as ending at end, read from the text itself; none when the text
// there is no such tag (an element that an entity reference made).
std::optional<TTokenRec> tagEndingAt(const QString& text, qsizetype end, TTokenKind kind, QStringView name)
{
    if (end <= 0 || end > text.size()) {
        return std::nullopt;
    }
    const qsizetype start = text.lastIndexOf(u'<', end - 1);
    if (start < 0) {
        return std::nullopt;
    }
    TTokenRec tag = scanToken(text, start);
    if (tag.Kind != kind || tag.End != end || tag.Name != name) {
        return std::nullopt;
    }
    return tag;
}

// True when the text holds a character that XML allows nowhere: a control character other than
// tab and the line ends, or U+FFFE/U+FFFF. Qt's reader takes some of them inside names (a file
// cut into by NUL bytes reads as well-formed), so its verdict is not asked for such a text. A
// byte that is no character (a lone surrogate here) is the tags' and the reader's alike.
bool holdsNonXmlCharacter(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        const char16_t code = c.unicode();
        return (code < 0x20 && code != u'\t' && code != u'\n' && code != u'\r') || code == 0xFFFE || code == 0xFFFF;
    });
}

bool isLoneSurrogate(const QString& text, qsizetype at)
{
    const QChar c = text.at(at);
    if (c.isHighSurrogate()) {
        return at + 1 >= text.size() || !text.at(at + 1).isLowSurrogate();
    }
    return c.isLowSurrogate() && (at == 0 || !text.at(at - 1).isHighSurrogate());
}

// True when a byte that is no character (a lone surrogate) stands right after a "<" or right
// before a ">". Qt's reader reads such a byte as "?", so there it makes "<?" or "?>" of what the
// tags read as a start tag or text, and the two would find different markup.
bool holdsMarkupOfNoCharacter(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isLoneSurrogate(text, i)) {
            continue;
        }
        if ((i > 0 && text.at(i - 1) == u'<') || (i + 1 < text.size() && text.at(i + 1) == u'>')) {
            return true;
        }
    }
    return false;
}

bool isName(QStringView name)
{
    return !name.isEmpty() && isNameStart(name.front()) && std::all_of(name.cbegin() + 1, name.cend(), [](QChar c) {
        return isNameChar(c);
    });
}

// True when the names of the reader's start tag (the element's, its attributes', its namespace
// prefixes) are names as the tags read them: Qt's reader takes some characters that XML forbids
// in a name (a backslash).
bool namesAreNames(const QXmlStreamReader& reader)
{
    const QXmlStreamAttributes attributes = reader.attributes();
    const QXmlStreamNamespaceDeclarations declarations = reader.namespaceDeclarations();
    return isName(reader.qualifiedName())
           && std::all_of(attributes.cbegin(),
                          attributes.cend(),
                          [](const QXmlStreamAttribute& attribute) {
                              return isName(attribute.qualifiedName());
                          })
           && std::all_of(declarations.cbegin(), declarations.cend(), [](const QXmlStreamNamespaceDeclaration& d) {
                  return d.prefix().isEmpty() || isName(d.prefix());
              });
}

// Qt's XML reader; none when the text is not well-formed or the reader's elements are not where
// the text holds them.
std::optional<QList<TSettingElementRec>> searchWithReader(const QString& text, const QStringList& names)
{
    if (holdsNonXmlCharacter(text) || holdsMarkupOfNoCharacter(text)) {
        return std::nullopt;
    }
    TElementChoice choice(namedElements(names));
    QList<TSettingElementRec>& elements = choice.Elements();
    QXmlStreamReader reader(text);
    int depth = 0;
    qsizetype capturing = -1; // the element whose content is being read
    int captureDepth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartDocument:
            // Qt's reader takes a declaration that a stray character ends without "?>"; the tags
            // read it as unclosed, and decide.
            if (!text.left(reader.characterOffset()).endsWith(QLatin1String("?>"))) {
                return std::nullopt;
            }
            break;
        case QXmlStreamReader::StartElement: {
            if (!namesAreNames(reader)) {
                return std::nullopt;
            }
            ++depth;
            if (capturing >= 0) {
                TSettingElementRec& element = elements[capturing];
                element.Found = TElementFound::efUnclear;
                element.Problem = holdsElements(element.Line, element.Name);
                capturing = -1;
            }
            if (!choice.Concerns(reader.qualifiedName())) {
                break;
            }
            const std::optional<TTokenRec> tag =
                tagEndingAt(text, reader.characterOffset(), TTokenKind::tkStartTag, reader.qualifiedName());
            if (!tag) {
                return std::nullopt;
            }
            // The root is at depth 1, its own children at 2.
            const qsizetype index = choice.Take(tag->Name, LineAt(text, tag->Start), depth <= 2);
            if (index < 0) {
                break;
            }
            fillFromStartTag(elements[index], text, *tag);
            if (!tag->EmptyTag) {
                capturing = index;
                captureDepth = depth;
            }
            break;
        }
        case QXmlStreamReader::EntityReference:
            if (capturing >= 0) {
                return std::nullopt; // a value the reader does not know
            }
            break;
        case QXmlStreamReader::EndElement:
            if (capturing >= 0 && depth == captureDepth) {
                // The content is read from the text itself, as the tags are: the reader gives a
                // byte that is no character (kept as a lone surrogate) back as "?".
                TSettingElementRec& element = elements[capturing];
                const std::optional<TTokenRec> tag =
                    tagEndingAt(text, reader.characterOffset(), TTokenKind::tkEndTag, element.Name);
                if (!tag || readContent(text, element, element.StartTagEnd) != tag->End) {
                    return std::nullopt;
                }
                capturing = -1;
            }
            --depth;
            break;
        default:
            break;
        }
    }
    if (reader.hasError()) {
        return std::nullopt;
    }
    return choice.Finish();
}
} // namespace

bool IsWrittenEncodingName(const QString& name)
{
    const TCharsetFamily family = familyOfName(name);
    return family != TCharsetFamily::cfNone && family != TCharsetFamily::cfOther;
}

bool IsUtf8WithStrayBytes(const TUtf8CountRec& count)
{
    // Measured on Japanese text (the municipality table, the program's own texts, random strings of
    // kana and kanji): code page 932 text never held four sequences and twice as many as stray
    // bytes in real text (0.15 % of random strings did); UTF-8 text of a prefecture and municipality
    // with one stray character (one or two bytes) inserted always did, with two nine in ten did.
    return count.Sequences >= 4 && count.Sequences >= 2 * count.StrayBytes;
}

TSettingTextRec DecodeSettingText(const QByteArray& bytes)
{
    TSettingTextRec file;
    file.Bytes = bytes;
    const TEncodingRec marked = DetectEncoding(bytes);
    TCharsetFamily declared = TCharsetFamily::cfNone;
    if (marked.HasBom) {
        file.Encoding = marked.Encoding;
        file.HasBom = true;
        file.Body = DecodeMappedText(bytes.mid(markLength(marked.Encoding)), file.Encoding);
        file.DeclaredEncoding = declaredEncoding(file.Body.Text);
        declared = familyOfName(file.DeclaredEncoding);
    } else {
        // The declaration is ASCII in every encoding without a mark that this program reads.
        file.DeclaredEncoding = declaredEncoding(QString::fromLatin1(bytes.left(512)));
        declared = familyOfName(file.DeclaredEncoding);
        file.Encoding = encodingOfUnmarked(bytes, declared);
        file.Body = DecodeMappedText(bytes, file.Encoding);
    }
    // Where the bytes are not valid in the declared encoding, no XML reader reads them as declared
    // (code page 932 under a UTF-8 declaration, as earlier tools left it): the bytes decide. So do
    // they for a UTF-16 declaration over bytes without a mark and without a NUL byte, which cannot
    // be UTF-16 (a string writer's XML saved as bytes: readers go by the bytes), and for a name no
    // converter knows.
    // A code page 932 declaration is read as declared whatever the bytes: its readers take any
    // byte, putting a stand-in for what is no character.
    const bool mayBeUtf16 = file.HasBom || bytes.contains('\0');
    file.ForeignDeclaration = (declared == TCharsetFamily::cfOther && isKnownEncodingName(file.DeclaredEncoding))
                              || (declared != TCharsetFamily::cfNone && declared != TCharsetFamily::cfOther
                                  && declared != familyOf(file.Encoding)
                                  && (file.HasBom || declared == TCharsetFamily::cfCp932
                                      || (declared == TCharsetFamily::cfUtf16 && mayBeUtf16)));
    return file;
}

TSettingTextRec ReadSettingText(const QString& path)
{
    return DecodeSettingText(ReadFileBytes(path));
}

QList<TSettingElementRec> FindSettingElements(const QString& text, const QStringList& names, TElementSearch search)
{
    if (search == TElementSearch::esXmlReader) {
        if (std::optional<QList<TSettingElementRec>> elements = searchWithReader(text, names)) {
            return *elements;
        }
    }
    return searchTags(text, names);
}

QString EscapeElementText(const QString& value)
{
    QString escaped;
    escaped.reserve(value.size());
    for (const QChar c : value) {
        if (c == u'&') {
            escaped += QStringLiteral("&amp;");
        } else if (c == u'<') {
            escaped += QStringLiteral("&lt;");
        } else if (c == u'>') {
            escaped += QStringLiteral("&gt;");
        } else {
            escaped += c;
        }
    }
    return escaped;
}

QList<TTextEditRec> ElementEdits(const TSettingElementRec& element, const QString& value)
{
    QList<TTextEditRec> edits;
    if (element.Found != TElementFound::efFound) {
        return edits;
    }
    if (element.NilStart >= 0) {
        edits.append({element.NilStart, element.NilEnd, QString()});
    }
    if (element.EmptyTag) {
        edits.append({element.StartTagEnd,
                      element.End,
                      u'>' + EscapeElementText(value) + QStringLiteral("</") + element.Name + u'>'});
    } else {
        edits.append({element.StartTagEnd, element.ContentEnd, EscapeElementText(value)});
    }
    return edits;
}

QString ApplyTextEdits(const QString& text, const QList<TTextEditRec>& edits)
{
    QString out;
    qsizetype kept = 0;
    for (const TTextEditRec& edit : edits) {
        out += QStringView(text).mid(kept, edit.Start - kept);
        out += edit.Text;
        kept = edit.End;
    }
    out += QStringView(text).mid(kept);
    return out;
}

int LineAt(const QString& text, qsizetype position)
{
    int line = 1;
    const qsizetype end = std::min(position, text.size());
    for (qsizetype i = 0; i < end; ++i) {
        const QChar c = text.at(i);
        if (c == u'\n' || (c == u'\r' && (i + 1 >= text.size() || text.at(i + 1) != u'\n'))) {
            ++line;
        }
    }
    return line;
}
