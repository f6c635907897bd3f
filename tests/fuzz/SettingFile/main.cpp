// The client's Setting.xml, of arbitrary bytes, updated with a whole place. Either the update is
// refused with a message and the file keeps every byte, or:
// - the mark stays, and every byte outside the six elements stays: the bytes between the elements
//   (in the file's one encoding) are the same before and after, and each element now holds the
//   new value, its tags as they were (an empty-element tag or a nil attribute aside);
// - a file that was well-formed XML (read by its mark and declaration, as the client reads it)
//   still is, and an XML reader reads the new value from the root's own child of each name. Such
//   a file is refused only for what XML leaves open (see checkRefusal);
// - where the text is well-formed XML, the search by Qt's XML reader and the search tag by tag
//   find the very same elements.

#include "common/CommonUnit.h"
#include "common/PelmorError.h"
#include "settings/SettingXml.h"
#include "settings/SignalNowSetting.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <optional>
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

QStringList placeNames()
{
    QStringList names;
    for (const auto& [name, value] : newPlace()) {
        names.append(name);
    }
    return names;
}

[[noreturn]] void fail(const QString& what, const QByteArray& before, const QByteArray& after = {})
{
    std::cerr << what.toStdString() << "\nbefore: " << before.toHex(' ').toStdString()
              << "\nafter:  " << after.toHex(' ').toStdString() << std::endl;
    std::abort();
}

// True when the decoded text holds a character that XML allows nowhere (Qt's reader lets some
// through inside names).
bool holdsNonXmlCharacter(const QByteArray& bytes)
{
    const QString text = DecodeSettingText(bytes).Body.Text;
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        const char16_t code = c.unicode();
        return (code < 0x20 && code != u'\t' && code != u'\n' && code != u'\r') || code == 0xFFFE || code == 0xFFFF;
    });
}

// XML's Name production. Qt's reader takes some characters it forbids (a backslash in an
// attribute's name), which the program's tag search does not.
bool isXmlName(QStringView name)
{
    const auto isStart = [](char32_t c) {
        return c == U':' || (c >= U'A' && c <= U'Z') || c == U'_' || (c >= U'a' && c <= U'z')
               || (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF)
               || (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D)
               || (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF)
               || (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
    };
    const auto isChar = [&isStart](char32_t c) {
        return isStart(c) || c == U'-' || c == U'.' || (c >= U'0' && c <= U'9') || c == 0xB7
               || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
    };
    const QList<uint> codes = name.toUcs4();
    if (codes.isEmpty() || !isStart(codes.first())) {
        return false;
    }
    return std::all_of(codes.cbegin() + 1, codes.cend(), [&isChar](uint c) {
        return isChar(c);
    });
}

bool namesAreXml(const QXmlStreamReader& reader)
{
    if (!isXmlName(reader.qualifiedName())) {
        return false;
    }
    const QXmlStreamAttributes attributes = reader.attributes();
    const bool attributesAreXml = std::all_of(attributes.cbegin(), attributes.cend(), [](const QXmlStreamAttribute& a) {
        return isXmlName(a.qualifiedName());
    });
    const QXmlStreamNamespaceDeclarations declarations = reader.namespaceDeclarations();
    return attributesAreXml
           && std::all_of(declarations.cbegin(), declarations.cend(), [](const QXmlStreamNamespaceDeclaration& d) {
                  return d.prefix().isEmpty() || isXmlName(d.prefix());
              });
}

// The root's own child of each of the six names (the first one) as Qt's XML reader reads the
// bytes; none when they are not well-formed XML.
std::optional<QHash<QString, QString>> readAsXml(const QByteArray& bytes)
{
    if (holdsNonXmlCharacter(bytes)) {
        return std::nullopt;
    }
    const QStringList names = placeNames();
    QXmlStreamReader reader(bytes);
    QHash<QString, QString> values;
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
        if (token == QXmlStreamReader::StartElement) {
            if (!namesAreXml(reader)) {
                return std::nullopt;
            }
            const QString name = reader.qualifiedName().toString();
            if (depth <= 1 && names.contains(name) && !values.contains(name)) {
                values.insert(name, reader.readElementText(QXmlStreamReader::IncludeChildElements));
            } else {
                ++depth;
            }
        }
    }
    if (reader.hasError()) {
        return std::nullopt;
    }
    return values;
}

bool sameElements(const QList<TSettingElementRec>& a, const QList<TSettingElementRec>& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        const TSettingElementRec& x = a.at(i);
        const TSettingElementRec& y = b.at(i);
        if (x.Found != y.Found || x.Line != y.Line || x.Problem != y.Problem) {
            return false;
        }
        if (x.Found == TElementFound::efFound
            && (x.Start != y.Start || x.StartTagEnd != y.StartTagEnd || x.ContentEnd != y.ContentEnd || x.End != y.End
                || x.EmptyTag != y.EmptyTag || x.NilStart != y.NilStart || x.NilEnd != y.NilEnd
                || x.Value != y.Value)) {
            return false;
        }
    }
    return true;
}

// Where the text is well-formed XML, the tags read one by one give what Qt's XML reader gives.
void checkSearchesAgree(const QByteArray& bytes, const QString& text)
{
    QXmlStreamReader reader(text);
    while (!reader.atEnd()) {
        reader.readNext();
    }
    if (reader.hasError()) {
        return;
    }
    if (!sameElements(FindSettingElements(text, placeNames(), TElementSearch::esXmlReader),
                      FindSettingElements(text, placeNames(), TElementSearch::esTags))) {
        fail(QStringLiteral("the reader and the tags find different elements"), bytes);
    }
}

struct TFoundRec
{
    QList<TSettingElementRec> Elements; // found, in the order they stand
    TMappedTextRec Mapped;
};

TFoundRec foundIn(const QByteArray& body, TTextEncoding encoding)
{
    TFoundRec found;
    found.Mapped = DecodeMappedText(body, encoding);
    for (const TSettingElementRec& element : FindSettingElements(found.Mapped.Text, placeNames())) {
        if (element.Found == TElementFound::efFound) {
            found.Elements.append(element);
        }
    }
    std::sort(
        found.Elements.begin(), found.Elements.end(), [](const TSettingElementRec& a, const TSettingElementRec& b) {
            return a.Start < b.Start;
        });
    return found;
}

// The bytes around the elements, in order.
QList<QByteArray> gapsOf(const QByteArray& body, const TFoundRec& found)
{
    QList<QByteArray> gaps;
    qsizetype from = 0;
    for (const TSettingElementRec& element : found.Elements) {
        const qsizetype start = found.Mapped.Offsets.at(element.Start);
        gaps.append(body.mid(from, start - from));
        from = found.Mapped.Offsets.at(element.End);
    }
    gaps.append(body.mid(from));
    return gaps;
}

void checkUpdate(const QByteArray& before, const QByteArray& after)
{
    const TSettingTextRec file = DecodeSettingText(before);
    const qsizetype mark = before.size() - file.Body.Offsets.constLast();
    if (after.left(mark) != before.left(mark)) {
        fail(QStringLiteral("the byte-order mark changed"), before, after);
    }
    // The file after, read in the encoding the file had.
    const TFoundRec old = foundIn(before.mid(mark), file.Encoding);
    const TFoundRec now = foundIn(after.mid(mark), file.Encoding);
    if (old.Elements.size() != now.Elements.size()) {
        fail(QStringLiteral("%1 elements became %2").arg(old.Elements.size()).arg(now.Elements.size()), before, after);
    }
    if (gapsOf(before.mid(mark), old) != gapsOf(after.mid(mark), now)) {
        fail(QStringLiteral("bytes outside the elements changed"), before, after);
    }
    QHash<QString, QString> written;
    for (const auto& [name, value] : newPlace()) {
        written.insert(name, value);
    }
    for (qsizetype i = 0; i < now.Elements.size(); ++i) {
        const TSettingElementRec& was = old.Elements.at(i);
        const TSettingElementRec& is = now.Elements.at(i);
        if (is.Name != was.Name || is.Value != written.value(is.Name)) {
            fail(QStringLiteral("%1 does not hold the new value").arg(was.Name), before, after);
        }
        if (!was.EmptyTag && was.NilStart < 0) {
            const auto tags = [](const QString& text, const TSettingElementRec& element) {
                return text.mid(element.Start, element.StartTagEnd - element.Start)
                       + text.mid(element.ContentEnd, element.End - element.ContentEnd);
            };
            if (tags(old.Mapped.Text, was) != tags(now.Mapped.Text, is)) {
                fail(QStringLiteral("the tags of %1 changed").arg(was.Name), before, after);
            }
        }
    }
    // A file that was XML still is, and holds the new values.
    if (!readAsXml(before)) {
        return;
    }
    const std::optional<QHash<QString, QString>> values = readAsXml(after);
    if (!values) {
        fail(QStringLiteral("well-formed before, not after"), before, after);
    }
    for (auto it = values->constBegin(); it != values->constEnd(); ++it) {
        if (it.value() != written.value(it.key())) {
            fail(QStringLiteral("an XML reader reads %1 as \"%2\"").arg(it.key(), it.value()), before, after);
        }
    }
}

// A well-formed file is refused only for what XML leaves open: another element inside one of the
// six, two of a name under the root or only deeper or prefixed ones, lon or lat missing, a
// declaration naming an encoding the values cannot be written in.
void checkRefusal(const QByteArray& before, const QString& message)
{
    if (message.isEmpty()) {
        fail(QStringLiteral("refused without a message"), before);
    }
    if (!readAsXml(before)) {
        return;
    }
    for (const char* reason : {"中に別の要素を含む",
                               "の要素がないため",
                               "XML 宣言で文字コード",
                               "の要素が 2 つある",
                               "ルート要素の直下にない",
                               "名前空間の接頭辞付き"}) {
        if (message.contains(QString::fromUtf8(reason))) {
            return;
        }
    }
    fail(QStringLiteral("a well-formed file refused: ") + message, before);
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
    checkSearchesAgree(before, DecodeSettingText(before).Body.Text);
    const auto& v = newPlace();
    std::optional<QString> refusal;
    try {
        WriteSettingFile(apExpress, v[0].second, v[1].second, v[2].second, v[3].second, v[4].second, v[5].second);
    } catch (const EPelmorError& e) {
        refusal = e.Message();
    }
    QFile file(settingPath());
    if (!file.open(QIODevice::ReadOnly)) {
        std::abort();
    }
    const QByteArray after = file.readAll();
    if (refusal) {
        if (after != before) {
            fail(QStringLiteral("a refused update changed the file"), before, after);
        }
        checkRefusal(before, *refusal);
        return 0;
    }
    checkUpdate(before, after);
    return 0;
}
