/*
 * Stateless string functions that trim, replace, escape and shorten text one UTF-16 code unit at a
 * time. None changes its argument or depends on an earlier call, so they can be used in any order.
 * CleanAddressText is built from TrimText and ReplaceAll, while OutsideText and BoxText share the
 * cutting and escaping helpers defined just above them.
 */
#include "common/TextRules.h"

namespace {
bool isBlank(QChar c)
{
    return c.unicode() <= 0x20;
}
} // namespace

QString TrimText(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && isBlank(text.at(first))) {
        ++first;
    }
    // The bound is first, not 0, so a text of blanks alone ends with last equal to first and comes
    // back empty.
    while (last > first && isBlank(text.at(last - 1))) {
        --last;
    }
    if (first == 0 && last == text.size()) {
        return text;
    }
    return text.mid(first, last - first);
}

QString ReplaceAll(const QString& text, const QString& find, const QString& replacement)
{
    // An empty find would match at every position without moving from forward, and the loop below
    // would not end.
    if (find.isEmpty()) {
        return text;
    }
    QString result;
    qsizetype from = 0;
    // The search runs over the source text, not the result. With "aaa", "aa" and "b": a match at
    // 0, from becomes 2, no further match, the rest "a" is added, giving "ba".
    for (qsizetype at = text.indexOf(find, from); at >= 0; at = text.indexOf(find, from)) {
        result += QStringView(text).mid(from, at - from);
        result += replacement;
        from = at + find.size();
    }
    result += QStringView(text).mid(from);
    return result;
}

qsizetype CommonPrefixLength(const QString& a, const QString& b)
{
    const qsizetype limit = std::min(a.size(), b.size());
    qsizetype n = 0;
    while (n < limit && a.at(n) == b.at(n)) {
        ++n;
    }
    return n;
}

QString ToScriptStringLiteral(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'"':
            out += u"\\\"";
            break;
        case u'\\':
            out += u"\\\\";
            break;
        case u'\n':
            out += u"\\n";
            break;
        case u'\r':
            out += u"\\r";
            break;
        case u'\t':
            out += u"\\t";
            break;
        // "<" is escaped so that "</script>" or "<!--" inside the text can never close or
        // comment out a script element the literal is placed in.
        case u'<':
            out += u"\\u003C";
            break;
        default:
            if (u < 0x20 || u == 0x7F || u == 0x2028 || u == 0x2029) {
                out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
            } else {
                out += c;
            }
        }
    }
    out += u'"';
    return out;
}

QString ToScriptJson(const QString& json)
{
    // "<" and the two line terminators stand only inside strings of a JSON text, where the
    // escape means the same character.
    QString out;
    out.reserve(json.size());
    for (const QChar c : json) {
        switch (c.unicode()) {
        case u'<':
            out += u"\\u003C";
            break;
        case 0x2028:
            out += u"\\u2028";
            break;
        case 0x2029:
            out += u"\\u2029";
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString ToAsciiNumberText(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (u >= u'０' && u <= u'９') {
            // The distance from the full-width zero is added to the ASCII zero: U+FF13 is 3 above
            // U+FF10 and becomes "3". One unit replaces one unit, so the length stays the same.
            c = QChar(u - u'０' + u'0');
        } else if (u == u'．') {
            c = u'.';
        } else if (u == u'，') {
            c = u',';
        } else if (u == u'＋') {
            c = u'+';
        } else if (u == u'－' || u == u'\u2212') {
            c = u'-';
        }
    }
    return out;
}

QString TrimBlanks(const QString& text)
{
    // Hides the file-level isBlank within this function. isSpace adds U+3000 and U+00A0; the
    // comparison is still needed for controls such as U+0000, which isSpace does not count.
    const auto isBlank = [](QChar c) {
        return c.unicode() <= 0x20 || c.isSpace();
    };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin))) {
        ++begin;
    }
    while (end > begin && isBlank(text.at(end - 1))) {
        --end;
    }
    return text.mid(begin, end - begin);
}

QString CleanAddressText(const QString& text)
{
    return ReplaceAll(TrimText(text), QStringLiteral("\u2212"), QStringLiteral("\uFF0D"));
}

namespace {
bool isShownEscaped(QChar c)
{
    // Other_Control includes the line feed, so BoxText has to test for that before calling this.
    return c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line
           || c.category() == QChar::Separator_Paragraph;
}

QString escapedChar(QChar c)
{
    return QStringLiteral("<U+%1>").arg(c.unicode(), 4, 16, QLatin1Char('0'));
}

// The first most code units of text, one less when the last would split a surrogate pair.
QStringView cutAt(QStringView text, qsizetype most)
{
    if (text.size() <= most) {
        return text;
    }
    // With most at 200 and a high surrogate at index 199, 199 units are kept, so no half character
    // is shown.
    if (most > 0 && text.at(most - 1).isHighSurrogate()) {
        --most;
    }
    return text.left(most);
}
} // namespace

QString OutsideText(const QString& text, qsizetype most)
{
    QString shown;
    // The limit counts source units before escaping: 200 tabs become 200 times the eight
    // characters of <U+0009>, 1600 in all.
    for (const QChar c : cutAt(text, most)) {
        if (isShownEscaped(c)) {
            shown += escapedChar(c);
        } else {
            shown += c;
        }
    }
    if (text.size() > most) {
        shown += QStringLiteral("…");
    }
    return shown;
}

QString BoxText(const QString& text)
{
    QString shown;
    qsizetype lines = 1;
    const QStringView kept = cutAt(text, boxTextLength);
    bool cut = kept.size() < text.size();
    for (const QChar c : kept) {
        if (c == u'\n') {
            if (++lines > boxTextLines) {
                cut = true;
                break;
            }
            shown += c;
        } else if (isShownEscaped(c)) {
            shown += escapedChar(c);
        } else {
            shown += c;
        }
    }
    if (cut) {
        shown += QStringLiteral("…");
    }
    return shown;
}
