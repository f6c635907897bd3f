#include "settings/SignalNowSetting.h"

#include "common/Messages.h"
#include "common/PelmorError.h"
#include "common/TextFile.h"
#include "settings/TokyoDatum.h"

#include <QList>

#include <algorithm>
#include <optional>
#include <utility>

namespace {
// Where an element stands in a line (positions in code units).
struct TElementRec
{
    int Line = -1;
    qsizetype Start = 0; // its opening or self-closing tag
    qsizetype End = 0;   // just after its closing tag
    QString Tag;         // the opening or self-closing tag as it stands in the line
    QString ClosingTag;  // empty for a self-closing element
    bool Closed = true;  // false: the closing tag is not on the line
};

// The first self-closing tag of the element in the line ("<name/>", "<name />"): start and end.
// Searched by hand: a line can hold bytes that are no character (kept as lone surrogates), in
// which a regular expression finds nothing.
std::optional<std::pair<qsizetype, qsizetype>> findSelfClosing(const QString& line, const QString& name)
{
    const QString start = u'<' + name;
    for (qsizetype at = line.indexOf(start); at >= 0; at = line.indexOf(start, at + 1)) {
        qsizetype end = at + start.size();
        while (end < line.size() && (line.at(end) == u' ' || line.at(end) == u'\t')) {
            ++end;
        }
        if (QStringView(line).mid(end, 2) == QLatin1String("/>")) {
            return std::pair{at, end + 2};
        }
    }
    return std::nullopt;
}

std::optional<TElementRec> findElement(const QStringList& lines, const QString& name)
{
    if (name.isEmpty()) {
        return std::nullopt;
    }
    const QString openingTag = u'<' + name + u'>';
    const QString closingTag = QStringLiteral("</") + name + u'>';
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        const qsizetype openAt = line.indexOf(openingTag);
        const auto self = findSelfClosing(line, name);
        if (openAt < 0 && !self) {
            continue;
        }
        TElementRec at;
        at.Line = int(i);
        if (self && (openAt < 0 || self->first < openAt)) {
            at.Start = self->first;
            at.End = self->second;
            at.Tag = line.mid(at.Start, at.End - at.Start);
            return at;
        }
        at.Start = openAt;
        at.Tag = openingTag;
        at.ClosingTag = closingTag;
        const qsizetype closeAt = line.indexOf(closingTag, openAt + openingTag.size());
        at.Closed = closeAt >= 0;
        at.End = at.Closed ? closeAt + closingTag.size() : line.size();
        return at;
    }
    return std::nullopt;
}

// Blanks are spaces and tabs: any other character around the element (a control character
// included) is the client's and stays.
bool holdsOnlyElement(const QString& line, const TElementRec& at)
{
    const auto blanks = [](QStringView text) {
        return std::all_of(text.begin(), text.end(), [](QChar c) {
            return c == u' ' || c == u'\t';
        });
    };
    return blanks(QStringView(line).left(at.Start)) && blanks(QStringView(line).mid(at.End));
}

QString editedLine(const QString& line, const TElementRec& at, const QString& name, const QString& value)
{
    if (holdsOnlyElement(line, at)) {
        return ElementLine(name, value);
    }
    return line.left(at.Start) + ElementText(name, value) + line.mid(at.End);
}

// The first occurrence of needle at or after from that starts on a code unit.
qsizetype indexOfUnit(const QByteArray& haystack, const QByteArray& needle, qsizetype from, int unit)
{
    for (qsizetype at = haystack.indexOf(needle, from); at >= 0; at = haystack.indexOf(needle, at + 1)) {
        if (at % unit == 0) {
            return at;
        }
    }
    return -1;
}

// The line's new bytes: the element's bytes replaced, every other byte of the line as it was.
// The tags are ASCII, and no byte of an ASCII character is ever part of another character in
// these encodings, so the first tag found in the bytes is the first tag of the text; the bytes
// around it are checked to read as the text around it all the same.
std::optional<QByteArray> editedRawLine(const QByteArray& raw,
                                        const QString& line,
                                        const TElementRec& at,
                                        const QByteArray& element,
                                        TTextEncoding encoding)
{
    const int unit = CodeUnitBytes(encoding);
    const QByteArray tag = EncodeText(at.Tag, encoding).value_or(QByteArray());
    const qsizetype start = indexOfUnit(raw, tag, 0, unit);
    if (tag.isEmpty() || start < 0) {
        return std::nullopt;
    }
    qsizetype end = start + tag.size();
    if (!at.ClosingTag.isEmpty()) {
        const QByteArray closing = EncodeText(at.ClosingTag, encoding).value_or(QByteArray());
        const qsizetype closeAt = indexOfUnit(raw, closing, end, unit);
        if (closing.isEmpty() || closeAt < 0) {
            return std::nullopt;
        }
        end = closeAt + closing.size();
    }
    if (DecodeText(raw.left(start), encoding) != line.left(at.Start)
        || DecodeText(raw.mid(end), encoding) != line.mid(at.End)) {
        return std::nullopt;
    }
    return raw.left(start) + element + raw.mid(end);
}

QString unencodableMessage(const QString& name, QChar offending, TTextEncoding encoding, const QString& path)
{
    return QStringLiteral("%1 の値の文字 '%2' (U+%3) は %4 で保存できないため、ファイル \"%5\" は更新しませんでした。")
        .arg(name, offending)
        .arg(offending.unicode(), 4, 16, QLatin1Char('0'))
        .arg(EncodingDisplayName(encoding), path);
}

// Replaces the element in the file's line, keeping the line's other bytes. False when the file
// does not hold the element.
bool replaceElement(TTextFileRec& file, const QString& path, const QString& name, const QString& value)
{
    const std::optional<TElementRec> at = findElement(file.Lines, name);
    if (!at) {
        return false;
    }
    if (!at->Closed) {
        throw EPelmorError(
            QStringLiteral("ファイル \"%1\" の %2 は終了タグが同じ行にないため、ファイルは更新しませんでした。")
                .arg(path, name));
    }
    const QString line = file.Lines.at(at->Line);
    const QString newLine = editedLine(line, *at, name, value);
    QChar offending;
    const std::optional<QByteArray> newBytes = EncodeText(newLine, file.Encoding, &offending);
    const std::optional<QByteArray> element = EncodeText(ElementText(name, value), file.Encoding, &offending);
    if (!newBytes || !element) {
        throw EPelmorError(unencodableMessage(name, offending, file.Encoding, path));
    }
    std::optional<QByteArray> raw;
    if (!holdsOnlyElement(line, *at) && at->Line < file.RawLines.size()) {
        raw = editedRawLine(file.RawLines.at(at->Line), line, *at, *element, file.Encoding);
    }
    while (file.RawLines.size() < file.Lines.size()) {
        file.RawLines.append(QByteArray());
    }
    file.RawLines[at->Line] = raw.value_or(*newBytes);
    file.Lines[at->Line] = DecodeText(file.RawLines.at(at->Line), file.Encoding);
    return true;
}

// A value is written as the text of one element on one line of an XML file.
void checkValue(const QString& name, const QString& value, const QString& path)
{
    // The client reads one element a line: a line break in a value (a J-SHIS answer can hold one)
    // would cut the element in two.
    if (value.contains(u'\r') || value.contains(u'\n')) {
        throw EPelmorError(
            QStringLiteral("%1 の値に改行が含まれているため、ファイル \"%2\" は更新しませんでした。").arg(name, path));
    }
    // Control characters (a NUL from an answer or typing) make the file no longer XML.
    for (const QChar c : value) {
        if (c.category() == QChar::Other_Control) {
            throw EPelmorError(
                QStringLiteral("%1 の値に制御文字 (U+%2) が含まれているため、ファイル \"%3\" は更新しませんでした。")
                    .arg(name)
                    .arg(c.unicode(), 4, 16, QLatin1Char('0'))
                    .arg(path));
        }
    }
}
} // namespace

int FindElementLine(const QStringList& Lines, const QString& Name)
{
    if (Name.isEmpty()) {
        return -1;
    }
    const QString openingTag = u'<' + Name + u'>';
    for (qsizetype i = 0; i < Lines.size(); ++i) {
        if (Lines.at(i).contains(openingTag, Qt::CaseSensitive)) {
            return int(i);
        }
    }
    return -1;
}

QString ElementText(const QString& Name, const QString& Value)
{
    QString escaped;
    escaped.reserve(Value.size());
    for (const QChar c : Value) {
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
    return u'<' + Name + u'>' + escaped + QStringLiteral("</") + Name + u'>';
}

QString ElementLine(const QString& Name, const QString& Value)
{
    return QStringLiteral("  ") + ElementText(Name, Value);
}

std::optional<QString> ElementValue(const QStringList& Lines, const QString& Name)
{
    const std::optional<TElementRec> at = findElement(Lines, Name);
    if (!at || !at->Closed || at->ClosingTag.isEmpty()) {
        return std::nullopt;
    }
    const qsizetype from = at->Start + at->Tag.size();
    QString text = Lines.at(at->Line).mid(from, at->End - at->ClosingTag.size() - from);
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&apos;"), QLatin1String("'"));
    return text.replace(QLatin1String("&amp;"), QLatin1String("&")); // last: "&amp;lt;" stays "&lt;"
}

TElementEdit ReplaceElementLine(QStringList& Lines, const QString& Name, const QString& Value)
{
    const std::optional<TElementRec> at = findElement(Lines, Name);
    if (!at) {
        return TElementEdit::eeMissing;
    }
    if (!at->Closed) {
        return TElementEdit::eeUnclosed;
    }
    Lines[at->Line] = editedLine(Lines.at(at->Line), *at, Name, Value);
    return TElementEdit::eeReplaced;
}

void WriteSettingFile(TAppType AppType,
                      const QString& Lon,
                      const QString& Lat,
                      const QString& AreaCode,
                      const QString& Amp,
                      const QString& Pref,
                      const QString& City)
{
    const QString path = GetSettingFilePath(AppType);
    QList<std::pair<QString, QString>> elements{
        {QStringLiteral("lon"), Lon},
        {QStringLiteral("lat"), Lat},
        {QStringLiteral("areaCode"), AreaCode},
        {QStringLiteral("amp"), Amp},
    };
    if (!Pref.isEmpty()) {
        elements.append({QStringLiteral("pref"), Pref});
    }
    if (!City.isEmpty()) {
        elements.append({QStringLiteral("city"), City});
    }
    for (const auto& [name, value] : elements) {
        checkValue(name, value, path);
    }

    TTextFileRec file = ReadTextFile(path);
    QStringList missing;
    for (const auto& [name, value] : elements) {
        if (!replaceElement(file, path, name, value)) {
            missing.append(name);
        }
    }
    // Without both coordinates the file would hold half a place.
    QStringList missingPlace;
    for (const QString& name : {QStringLiteral("lon"), QStringLiteral("lat")}) {
        if (missing.contains(name)) {
            missingPlace.append(name);
        }
    }
    if (!missingPlace.isEmpty()) {
        throw EPelmorError(QStringLiteral("ファイル \"%1\" に %2 の要素がないため、ファイルは更新しませんでした。")
                               .arg(path, missingPlace.join(QStringLiteral("、"))));
    }

    WriteTextFile(path, file);
    if (!missing.isEmpty()) {
        ShowMessage(
            QStringLiteral(
                "ファイル \"%1\" に %2 の要素がないため、その値は書き込みませんでした。ほかの値は書き込みました。")
                .arg(path, missing.join(QStringLiteral("、"))));
    }
}

TLonLatRec ConvertToTokyoDatum(const TLonLatRec& Value)
{
    const long double lon = Value.Longitude;
    const long double lat = Value.Latitude;
    TLonLatRec result;
    // The sums in this order, in extended precision, give the client's own figures.
    using namespace TokyoDatum;
    result.Longitude = ((lat * lonFromLat + lon) + lon * lonFromLon) - lonOffset;
    result.Latitude = ((lat * latFromLat + lat) - lon * latFromLon) - latOffset;
    return result;
}
