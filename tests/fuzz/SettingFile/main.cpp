// The client's Setting.xml, of arbitrary bytes, updated with a whole place. Either the update is
// refused with a message and the file keeps every byte, or only the six elements changed:
// - the file has as many lines as before, each ended by CR LF as the client's files are written;
// - a changed line differs only inside elements lon, lat, areaCode, amp, pref, city (from the
//   opening to the closing tag on that line, or a self-closing tag); a line that held only such
//   an element and blanks may come back as two spaces and the element;
// - the first of each element left in the file holds the new value, in the file's one encoding
//   (with a mark, the mark's; without: UTF-8 when the bytes are valid UTF-8 holding non-ASCII,
//   code page 932 when they are not valid UTF-8, either for ASCII).

#include "common/CommonUnit.h"
#include "common/PelmorError.h"
#include "settings/SignalNowSetting.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <utility>

namespace {
const QList<std::pair<QString, QString>>& newPlace()
{
    static const QList<std::pair<QString, QString>> values{
        {QStringLiteral("lon"), QStringLiteral("139.691706")},
        {QStringLiteral("lat"), QStringLiteral("35.689487")},
        {QStringLiteral("areaCode"), QStringLiteral("350")},
        {QStringLiteral("amp"), QStringLiteral("1.402")},
        {QStringLiteral("pref"), QStringLiteral("東京都")},
        {QStringLiteral("city"), QStringLiteral("千代田区")},
    };
    return values;
}

[[noreturn]] void fail(const QString& what, const QByteArray& before, const QByteArray& after = {})
{
    std::cerr << what.toStdString() << "\nbefore: " << before.toHex(' ').toStdString()
              << "\nafter:  " << after.toHex(' ').toStdString() << std::endl;
    std::abort();
}

enum class TUnits { tuBytes, tuUtf16LE, tuUtf16BE };

// The file as a row of units: bytes, or UTF-16 code units after a UTF-16 mark. Each unit is one
// QChar, so the tags (ASCII) can be searched in any of them; a surrogate unit (which regular
// expressions refuse when it stands alone) is shown as U+E001, a unit no tag holds.
QString unitsOf(const QByteArray& bytes, TUnits units)
{
    QString out;
    if (units == TUnits::tuBytes) {
        for (const char c : bytes) {
            out += QChar(static_cast<unsigned char>(c));
        }
        return out;
    }
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes.at(i));
        const auto second = static_cast<unsigned char>(bytes.at(i + 1));
        const QChar unit(units == TUnits::tuUtf16LE ? (second << 8 | first) : (first << 8 | second));
        out += unit.isSurrogate() ? QChar(0xE001) : unit;
    }
    if (bytes.size() % 2 != 0) {
        out += QChar(0xE001); // the odd last byte
    }
    return out;
}

// Lines with their breaks: {text, break}.
QList<std::pair<QString, QString>> linesOf(const QString& units)
{
    QList<std::pair<QString, QString>> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < units.size(); ++i) {
        if (units.at(i) == u'\r' || units.at(i) == u'\n') {
            const qsizetype breakLength = (units.at(i) == u'\r' && i + 1 < units.size() && units.at(i + 1) == u'\n') ? 2 : 1;
            lines.append({units.mid(start, i - start), units.mid(i, breakLength)});
            i += breakLength - 1;
            start = i + 1;
        }
    }
    if (start < units.size()) {
        lines.append({units.mid(start), QString()});
    }
    return lines;
}

// The line with each of the six elements replaced by a mark naming it.
QString canonical(QString line)
{
    for (const auto& [name, value] : newPlace()) {
        static QHash<QString, QRegularExpression> patterns;
        if (!patterns.contains(name)) {
            patterns.insert(name, QRegularExpression(QStringLiteral("<%1>.*?</%1>|<%1\\s*/>").arg(name)));
        }
        line.replace(patterns.value(name), QStringLiteral("\uE000%1\uE000").arg(name));
    }
    return line;
}

// Blanks around an element: spaces and tabs (any other character is the client's).
bool isBlanks(const QString& text)
{
    for (const QChar c : text) {
        if (c != u' ' && c != u'\t') {
            return false;
        }
    }
    return true;
}

// Whether the six elements of the line are tangled: one stands twice, or one holds a tag of one
// of them between its opening and closing tags. What "the element" is then depends on the order
// of the edits, and the line is not compared.
bool hasTangledElements(const QString& line)
{
    for (const auto& [name, value] : newPlace()) {
        const QRegularExpression element(QStringLiteral("<%1>.*?</%1>|<%1\\s*/>").arg(name));
        int count = 0;
        for (auto it = element.globalMatch(line); it.hasNext(); ++count) {
            const QRegularExpressionMatch match = it.next();
            const qsizetype closingLength = match.captured().endsWith(QLatin1String("/>")) ? 0 : name.size() + 3;
            // Between the opening tag's "<" and the element's own closing tag.
            const QString inside = match.captured().mid(1, match.capturedLength() - 1 - closingLength);
            for (const auto& [other, otherValue] : newPlace()) {
                if (inside.contains(u'<' + other) || inside.contains(QStringLiteral("</") + other)) {
                    return true;
                }
            }
        }
        if (count > 1 || line.count(QStringLiteral("<%1>").arg(name)) > 1) {
            return true;
        }
    }
    return false;
}

// A line that held one of the elements and blanks, written as two spaces and the element.
bool isWholeLineForm(const QString& oldForm, const QString& newForm)
{
    const qsizetype first = oldForm.indexOf(u'\uE000');
    const qsizetype last = oldForm.lastIndexOf(u'\uE000');
    return oldForm.count(u'\uE000') == 2 && newForm == QLatin1String("  ") + oldForm.mid(first, last - first + 1)
           && isBlanks(oldForm.left(first)) && isBlanks(oldForm.mid(last + 1));
}

void checkUpdate(const QByteArray& before, const QByteArray& after)
{
    TUnits units = TUnits::tuBytes;
    qsizetype markLength = 0;
    if (before.startsWith("\xFF\xFE")) {
        units = TUnits::tuUtf16LE;
        markLength = 2;
    } else if (before.startsWith("\xFE\xFF")) {
        units = TUnits::tuUtf16BE;
        markLength = 2;
    } else if (before.startsWith("\xEF\xBB\xBF")) {
        markLength = 3;
    }
    if (!after.startsWith(before.left(markLength))) {
        fail(QStringLiteral("the byte-order mark changed"), before, after);
    }
    // Which encodings the new values may be in (bytes only).
    const QByteArray body = before.mid(markLength);
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString asUtf8 = utf8.decode(body); // decoding happens on conversion; then hasError() tells
    const bool validUtf8 = !utf8.hasError();
    bool nonAscii = false;
    for (const char c : body) {
        nonAscii = nonAscii || static_cast<unsigned char>(c) >= 0x80;
    }
    const bool utf8Allowed = markLength == 3 || !nonAscii || validUtf8;
    const bool cp932Allowed = markLength == 0 && (!nonAscii || !validUtf8);

    auto oldLines = linesOf(unitsOf(before.mid(markLength), units));
    auto newLines = linesOf(unitsOf(after.mid(markLength), units));
    // UTF-16 of an odd number of bytes: the last line holds the half unit, which shifts what
    // follows it (its line break included); that line is not compared.
    if (units != TUnits::tuBytes && (before.size() - markLength) % 2 != 0 && !oldLines.isEmpty()
        && !newLines.isEmpty()) {
        oldLines.removeLast();
        newLines.resize(std::min(newLines.size() - 1, oldLines.size()));
    }
    if (oldLines.size() != newLines.size()) {
        fail(QStringLiteral("%1 lines became %2").arg(oldLines.size()).arg(newLines.size()), before, after);
    }
    for (qsizetype i = 0; i < oldLines.size(); ++i) {
        const QString& oldText = oldLines.at(i).first;
        const auto& [newText, newBreak] = newLines.at(i);
        if (newBreak != QLatin1String("\r\n")) {
            fail(QStringLiteral("line %1 does not end in CR LF").arg(i + 1), before, after);
        }
        if (oldText == newText) {
            continue;
        }
        if (hasTangledElements(oldText)) {
            continue;
        }
        const QString oldForm = canonical(oldText);
        const QString newForm = canonical(newText);
        const bool wholeLine = isWholeLineForm(oldForm, newForm);
        if (oldForm != newForm && !wholeLine) {
            fail(QStringLiteral("line %1 changed outside the six elements").arg(i + 1), before, after);
        }
    }
    // The first element of each name now holds the new value (unless the elements are tangled:
    // an edit can then take in another element already edited).
    bool tangled = false;
    for (const auto& [oldText, oldBreak] : oldLines) {
        tangled = tangled || hasTangledElements(oldText);
    }
    for (const auto& [name, value] : newPlace()) {
        if (tangled) {
            break;
        }
        const QString opening = QStringLiteral("<%1>").arg(name);
        const QRegularExpression element(QStringLiteral("<%1>|<%1\\s*/>").arg(name));
        QStringList forms;
        if (units != TUnits::tuBytes) {
            forms.append(value);
        } else {
            if (utf8Allowed) {
                QStringEncoder encoder(QStringConverter::Utf8);
                forms.append(unitsOf(encoder.encode(value), TUnits::tuBytes));
            }
            if (cp932Allowed) {
                QStringEncoder encoder("CP932");
                forms.append(unitsOf(encoder.encode(value), TUnits::tuBytes));
            }
        }
        // Looked for in the new file: an element can stand inside another one's text (between its
        // opening and closing tags), and then goes with it.
        qsizetype first = -1;
        for (qsizetype i = 0; i < newLines.size() && first < 0; ++i) {
            if (newLines.at(i).first.contains(element)) {
                first = i;
            }
        }
        if (first < 0) {
            continue;
        }
        const QString& line = newLines.at(first).first;
        bool found = false;
        for (const QString& form : forms) {
            found = found || line.contains(opening + form + QStringLiteral("</%1>").arg(name));
        }
        if (!found) {
            fail(QStringLiteral("the first %1 element does not hold the new value in the file's encoding").arg(name),
                 before, after);
        }
    }
}

QString& settingPath()
{
    static QString path;
    return path;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static QTemporaryDir appData;
    qputenv("APPDATA", QFile::encodeName(appData.path()));
    QDir(appData.path()).mkpath(QStringLiteral("SignalNowExpress"));
    settingPath() = GetSettingFilePath(apExpress);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray before(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QFile file(settingPath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(before) != before.size()) {
            std::abort();
        }
    }
    const auto& v = newPlace();
    bool refused = false;
    try {
        WriteSettingFile(apExpress, v[0].second, v[1].second, v[2].second, v[3].second, v[4].second, v[5].second);
    } catch (const EPelmorError& e) {
        refused = true;
        if (e.Message().isEmpty()) {
            fail(QStringLiteral("refused without a message"), before);
        }
    }
    QFile file(settingPath());
    if (!file.open(QIODevice::ReadOnly)) {
        std::abort();
    }
    const QByteArray after = file.readAll();
    if (refused) {
        if (after != before) {
            fail(QStringLiteral("a refused update changed the file"), before, after);
        }
        return 0;
    }
    checkUpdate(before, after);
    return 0;
}
