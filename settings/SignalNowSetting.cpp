#include "settings/SignalNowSetting.h"

#include "common/Messages.h"
#include "common/PelmorError.h"
#include "common/TextFile.h"
#include "settings/SettingXml.h"

#include <QList>

#include <algorithm>
#include <optional>
#include <utility>

namespace {
std::optional<TSettingElementRec> foundElement(const QString& text, const QString& name)
{
    if (name.isEmpty()) {
        return std::nullopt;
    }
    const TSettingElementRec element = FindSettingElements(text, {name}).constFirst();
    return element.Found == TElementFound::efFound ? std::optional<TSettingElementRec>(element) : std::nullopt;
}

QString unencodableMessage(const QString& name, const QString& offending, TTextEncoding encoding, const QString& path)
{
    const QList<uint> code = offending.toUcs4();
    return QStringLiteral("%1 の値の文字 '%2' (U+%3) は %4 で保存できないため、ファイル \"%5\" は更新しませんでした。")
        .arg(name, offending)
        .arg(QStringLiteral("%1").arg(code.value(0), 4, 16, QLatin1Char('0')).toUpper())
        .arg(EncodingDisplayName(encoding), path);
}

// The first character of the value (a surrogate pair as one) that the encoding cannot hold.
std::optional<QString> firstUnencodable(const QString& value, TTextEncoding encoding)
{
    if (!FindUnencodable(value, encoding)) {
        return std::nullopt;
    }
    for (qsizetype i = 0; i < value.size(); ++i) {
        const qsizetype length =
            value.at(i).isHighSurrogate() && i + 1 < value.size() && value.at(i + 1).isLowSurrogate() ? 2 : 1;
        const QString character = value.mid(i, length);
        if (FindUnencodable(character, encoding)) {
            return character;
        }
        i += length - 1;
    }
    return value.left(1);
}

// A value is written as the text of one element of an XML file.
void checkValue(const QString& name, const QString& value, const QString& path)
{
    // The client takes each value as one line, and an XML reader gives a CR back as LF: a line
    // break (a J-SHIS answer can end in one) is refused.
    if (value.contains(u'\r') || value.contains(u'\n')) {
        throw EPelmorError(
            QStringLiteral("%1 の値に改行が含まれているため、ファイル \"%2\" は更新しませんでした。").arg(name, path));
    }
    // Control characters (a NUL from an answer or typing) make the file no longer XML, and so do a
    // half of a surrogate pair, U+FFFE and U+FFFF.
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        const QString code = QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        if (c.category() == QChar::Other_Control) {
            throw EPelmorError(
                QStringLiteral("%1 の値に制御文字 (U+%2) が含まれているため、ファイル \"%3\" は更新しませんでした。")
                    .arg(name, code, path));
        }
        const bool paired = c.isHighSurrogate() ? i + 1 < value.size() && value.at(i + 1).isLowSurrogate()
                                                : i > 0 && value.at(i - 1).isHighSurrogate();
        if ((c.isSurrogate() && !paired) || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF) {
            throw EPelmorError(
                QStringLiteral(
                    "%1 の値に XML で書けない文字 (U+%2) が含まれているため、ファイル \"%3\" は更新しませんでした。")
                    .arg(name, code, path));
        }
    }
}

// The elements to write, in the file's order: pref and city only when they hold something.
QList<TSettingFieldRec> fieldsToWrite(const TSettingValuesRec& values)
{
    QList<TSettingFieldRec> fields;
    for (const TSettingFieldRec& field : SettingFields) {
        if (field.WrittenWhenEmpty || !(values.*field.Value).isEmpty()) {
            fields.append(field);
        }
    }
    return fields;
}

// A declaration of an encoding this program writes differs from the bytes only where they are
// in another one: the message says so, or the user would wonder why Shift_JIS cannot hold 東京都.
QString
foreignDeclarationMessage(const TSettingTextRec& file, const QString& name, const QString& value, const QString& path)
{
    if (IsWrittenEncodingName(file.DeclaredEncoding)) {
        return QStringLiteral(
                   "ファイル \"%1\" は XML 宣言で文字コードを %2 としていますが、中身は %3 で書かれているため、"
                   "%4 の値 \"%5\" を書き込めません。ファイルは更新しませんでした。")
            .arg(path, file.DeclaredEncoding, EncodingDisplayName(file.Encoding), name, value);
    }
    return QStringLiteral("ファイル \"%1\" は XML 宣言で文字コードを %2 としているため、%3 の値 \"%4\" "
                          "を書き込めません。ファイルは更新しませんでした。")
        .arg(path, file.DeclaredEncoding, name, value);
}

bool isAscii(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return c.unicode() < 0x80;
    });
}

// The file's new bytes: each element's content replaced in the file's encoding, every other byte
// as it was.
QByteArray editedBytes(const TSettingTextRec& file,
                       const QList<std::pair<TSettingElementRec, QString>>& edits,
                       const QString& path)
{
    QList<TTextEditRec> textEdits;
    for (const auto& [element, value] : edits) {
        if (file.ForeignDeclaration && !isAscii(value)) {
            throw EPelmorError(foreignDeclarationMessage(file, element.Name, value, path));
        }
        if (const std::optional<QString> offending = firstUnencodable(value, file.Encoding)) {
            throw EPelmorError(unencodableMessage(element.Name, *offending, file.Encoding, path));
        }
        textEdits.append(ElementEdits(element, value));
    }
    std::sort(textEdits.begin(), textEdits.end(), [](const TTextEditRec& a, const TTextEditRec& b) {
        return a.Start < b.Start;
    });
    const qsizetype mark = file.Bytes.size() - file.Body.Offsets.constLast();
    const std::optional<QByteArray> body = EditMappedBytes(file.Bytes.mid(mark), file.Body, textEdits, file.Encoding);
    if (!body) {
        throw EPelmorError(QStringLiteral("ファイル \"%1\" は更新しませんでした。").arg(path)); // checked above
    }
    return file.Bytes.left(mark) + *body;
}
} // namespace

int FindElementLine(const QString& Text, const QString& Name)
{
    const std::optional<TSettingElementRec> element = foundElement(Text, Name);
    return element ? element->Line - 1 : -1;
}

std::optional<QString> ElementValue(const QString& Text, const QString& Name)
{
    const std::optional<TSettingElementRec> element = foundElement(Text, Name);
    return element ? std::optional<QString>(element->Value) : std::nullopt;
}

TElementEdit ReplaceElementLine(QString& Text, const QString& Name, const QString& Value)
{
    if (Name.isEmpty()) {
        return TElementEdit::eeMissing;
    }
    const TSettingElementRec element = FindSettingElements(Text, {Name}).constFirst();
    switch (element.Found) {
    case TElementFound::efMissing:
        return TElementEdit::eeMissing;
    case TElementFound::efUnclear:
        return TElementEdit::eeUnclear;
    case TElementFound::efFound:
        break;
    }
    Text = ApplyTextEdits(Text, ElementEdits(element, Value));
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
    WriteSettingValues(AppType, TSettingValuesRec{Lon, Lat, AreaCode, Amp, Pref, City});
}

void WriteSettingValues(TAppType appType, const TSettingValuesRec& values)
{
    const QString path = GetSettingFilePath(appType);
    const QList<TSettingFieldRec> fields = fieldsToWrite(values);
    QStringList names;
    for (const TSettingFieldRec& field : fields) {
        checkValue(field.NameText(), values.*field.Value, path);
        names.append(field.NameText());
    }

    const TSettingTextRec file = ReadSettingText(path);
    // All elements are found in the file as read, before anything is changed.
    const QList<TSettingElementRec> elements = FindSettingElements(file.Body.Text, names);
    QStringList missing;
    QStringList missingPlace;
    QList<std::pair<TSettingElementRec, QString>> edits;
    for (qsizetype i = 0; i < elements.size(); ++i) {
        const TSettingElementRec& element = elements.at(i);
        const TSettingFieldRec& field = fields.at(i);
        switch (element.Found) {
        case TElementFound::efUnclear:
            throw EPelmorError(
                QStringLiteral("ファイル \"%1\" の %2。ファイルは更新しませんでした。").arg(path, element.Problem));
        case TElementFound::efMissing:
            missing.append(element.Name);
            if (field.Place) {
                missingPlace.append(element.Name);
            }
            break;
        case TElementFound::efFound:
            edits.append({element, values.*field.Value});
            break;
        }
    }
    // Without both coordinates the file would hold half a place.
    if (!missingPlace.isEmpty()) {
        throw EPelmorError(QStringLiteral("ファイル \"%1\" に %2 の要素がないため、ファイルは更新しませんでした。")
                               .arg(path, missingPlace.join(QStringLiteral("、"))));
    }

    WriteFileAtomically(path, editedBytes(file, edits, path));
    if (!missing.isEmpty()) {
        ShowMessage(
            QStringLiteral(
                "ファイル \"%1\" に %2 の要素がないため、その値は書き込みませんでした。ほかの値は書き込みました。")
                .arg(path, missing.join(QStringLiteral("、"))));
    }
}
