#include "settings/SignalNowSetting.h"

#include "common/PelmorError.h"
#include "common/TextFile.h"
#include "common/TextRules.h"
#include "settings/TokyoDatum.h"

#include <QFile>
#include <QList>

#include <utility>

namespace {
const QByteArray utf8Bom("\xEF\xBB\xBF", 3);
const QByteArray crLf("\r\n", 2);

QByteArray readWholeFile(const QString& path)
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

// The bytes of each line, split as SplitLines splits the text. Only for encodings in which CR
// and LF are single bytes that never occur inside another character (code page 932, UTF-8).
QList<QByteArray> splitRawLines(const QByteArray& body)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    const qsizetype n = body.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = body.at(i);
        if (c == '\r' || c == '\n') {
            lines.append(body.mid(start, i - start));
            if (c == '\r' && i + 1 < n && body.at(i + 1) == '\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    if (start < n) {
        lines.append(body.mid(start));
    }
    return lines;
}

QByteArray encodeLine(const QString& line, TTextEncoding encoding)
{
    TTextFileRec one;
    one.Lines = QStringList{line};
    one.Encoding = encoding;
    return EncodeTextFile(one);
}

// The file's new bytes. Lines that were not replaced keep their original bytes where the
// encoding allows it: code page 932 has characters with two codes (NEC and IBM rows), which a
// decode and encode would silently turn into the other code.
QByteArray assembleFile(const QByteArray& original, const TTextFileRec& file, const QList<bool>& replaced)
{
    const bool byteLines = file.Encoding == TTextEncoding::teCp932 || file.Encoding == TTextEncoding::teUtf8;
    if (byteLines) {
        const QByteArray body = file.HasBom ? original.mid(utf8Bom.size()) : original;
        const QList<QByteArray> raw = splitRawLines(body);
        if (raw.size() == file.Lines.size()) {
            QByteArray out = file.HasBom ? utf8Bom : QByteArray();
            bool sameText = true;
            for (qsizetype i = 0; i < raw.size() && sameText; ++i) {
                if (replaced.at(i)) {
                    out += encodeLine(file.Lines.at(i), file.Encoding);
                    continue;
                }
                sameText = file.Encoding == TTextEncoding::teUtf8 ? QString::fromUtf8(raw.at(i)) == file.Lines.at(i)
                                                                  : DecodeCp932(raw.at(i)) == file.Lines.at(i);
                out += raw.at(i);
                out += crLf;
            }
            if (sameText) {
                return out;
            }
        }
    }
    return EncodeTextFile(file);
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

QString ElementLine(const QString& Name, const QString& Value)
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
    return QStringLiteral("  <") + Name + u'>' + escaped + QStringLiteral("</") + Name + u'>';
}

void ReplaceElementLine(QStringList& Lines, const QString& Name, const QString& Value)
{
    const int index = FindElementLine(Lines, Name);
    if (index >= 0) {
        Lines[index] = ElementLine(Name, Value);
    }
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
    // The client reads one element a line: a line break in a value (a J-SHIS answer can hold one)
    // would cut the element in two.
    for (const auto& [name, value] : elements) {
        if (value.contains(u'\r') || value.contains(u'\n')) {
            throw EPelmorError(QStringLiteral("%1 の値に改行が含まれているため、ファイル \"%2\" は更新しませんでした。")
                                   .arg(name, path));
        }
    }

    const QByteArray original = readWholeFile(path);
    TTextFileRec file = DecodeTextFile(original, TUtf8Detection::udAlsoWithoutMark);
    QList<bool> replaced(file.Lines.size(), false);
    for (const auto& [name, value] : elements) {
        const int index = FindElementLine(file.Lines, name);
        if (index < 0) {
            continue;
        }
        file.Lines[index] = ElementLine(name, value);
        replaced[index] = true;
        QChar offending;
        if (FindUnencodable(file.Lines.at(index), file.Encoding, &offending)) {
            throw EPelmorError(
                QStringLiteral(
                    "%1 の値の文字 '%2' (U+%3) は %4 で保存できないため、ファイル \"%5\" は更新しませんでした。")
                    .arg(name, offending)
                    .arg(offending.unicode(), 4, 16, QLatin1Char('0'))
                    .arg(EncodingDisplayName(file.Encoding), path));
        }
    }

    QByteArray bytes;
    try {
        bytes = assembleFile(original, file, replaced);
    } catch (const EPelmorError& e) {
        throw EPelmorError(QStringLiteral("ファイル \"%1\" を作成できません。%2").arg(path, e.Message()));
    }
    WriteFileAtomically(path, bytes);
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
