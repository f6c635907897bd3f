#include "settings/PresetStore.h"

#include "common/PelmorError.h"
#include "common/TextRules.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <array>
#include <utility>

namespace {
// A value is one line of the file: a line break in it would cut the value and leave the rest as
// a stray line, so each break is written as a space.
QString oneLine(const QString& value)
{
    if (!value.contains(u'\r') && !value.contains(u'\n')) {
        return value;
    }
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QString out = value;
    return out.replace(lineBreak, QStringLiteral(" "));
}
} // namespace

TPlaceIni::TPlaceIni(const QString& path)
    : FFileName(path)
{
    const QFileInfo info(path);
    // A link that leads nowhere counts as there: writing through it later could replace what the
    // user meant to keep.
    if (!info.exists() && !info.isSymLink()) {
        return;
    }
    // A file without a mark that is UTF-8 (and not code page 932) is kept as UTF-8: decoding it as
    // code page 932 and writing it back would garble every preset.
    const TTextFileRec file = ReadTextFile(path, TUtf8Detection::udAlsoWithoutMark);
    FEncoding = file.Encoding;
    FHasBom = file.HasBom;
    SetStrings(file.Lines);
}

TPlaceIni::~TPlaceIni() = default;

void TPlaceIni::SetStrings(const QStringList& lines)
{
    FSections.clear();
    TSectionRec* current = nullptr;
    for (const QString& rawLine : lines) {
        const QString line = TrimText(rawLine);
        if (line.isEmpty() || line.startsWith(u';')) {
            continue;
        }
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            const QString name = TrimText(line.mid(1, line.size() - 2));
            current = findSection(name);
            if (current == nullptr) {
                FSections.append(TSectionRec{name, {}});
                current = &FSections.last();
            }
            continue;
        }
        if (current == nullptr) {
            continue;
        }
        TLineRec entry;
        const qsizetype equals = line.indexOf(u'=');
        if (equals >= 0) {
            entry.Key = TrimText(line.left(equals));
            entry.Value = TrimText(line.mid(equals + 1));
            entry.HasValue = true;
        } else {
            entry.Key = line;
        }
        current->Lines.append(entry);
    }
}

QStringList TPlaceIni::GetStrings() const
{
    QStringList lines;
    for (const TSectionRec& section : FSections) {
        lines.append(u'[' + section.Name + u']');
        for (const TLineRec& entry : section.Lines) {
            lines.append(entry.HasValue ? entry.Key + u'=' + oneLine(entry.Value) : entry.Key);
        }
        lines.append(QString());
    }
    return lines;
}

const TPlaceIni::TSectionRec* TPlaceIni::findSection(const QString& section) const
{
    for (const TSectionRec& candidate : FSections) {
        if (candidate.Name.compare(section, Qt::CaseInsensitive) == 0) {
            return &candidate;
        }
    }
    return nullptr;
}

TPlaceIni::TSectionRec* TPlaceIni::findSection(const QString& section)
{
    return const_cast<TSectionRec*>(std::as_const(*this).findSection(section));
}

bool TPlaceIni::SectionExists(const QString& section) const
{
    const TSectionRec* found = findSection(section);
    return found != nullptr && !found->Lines.isEmpty();
}

QStringList TPlaceIni::ReadSections() const
{
    QStringList names;
    for (const TSectionRec& section : FSections) {
        names.append(section.Name);
    }
    return names;
}

QString TPlaceIni::ReadString(const QString& section, const QString& ident, const QString& defaultValue) const
{
    if (const TSectionRec* found = findSection(section)) {
        for (const TLineRec& entry : found->Lines) {
            if (entry.HasValue && entry.Key.compare(ident, Qt::CaseInsensitive) == 0) {
                return entry.Value;
            }
        }
    }
    return defaultValue;
}

void TPlaceIni::WriteString(const QString& section, const QString& ident, const QString& value)
{
    TSectionRec* found = findSection(section);
    if (found == nullptr) {
        FSections.append(TSectionRec{section, {}});
        found = &FSections.last();
    }
    for (TLineRec& entry : found->Lines) {
        if (entry.HasValue && entry.Key.compare(ident, Qt::CaseInsensitive) == 0) {
            entry.Value = value;
            return;
        }
    }
    found->Lines.append(TLineRec{ident, value, true});
}

void TPlaceIni::EraseSection(const QString& section)
{
    FSections.removeIf([&section](const TSectionRec& candidate) {
        return candidate.Name.compare(section, Qt::CaseInsensitive) == 0;
    });
}

void TPlaceIni::UpdateFile() const
{
    TTextFileRec file;
    file.Lines = GetStrings();
    file.Encoding = FEncoding;
    file.HasBom = FHasBom;
    if (file.Encoding == TTextEncoding::teCp932 && FindUnencodable(file.Lines.join(u'\n'), file.Encoding)) {
        file.Encoding = TTextEncoding::teUtf8;
        file.HasBom = true;
    }
    WriteTextFile(FFileName, file);
}

QString CurrentPlaceSection(int index)
{
    return QStringLiteral("CP") + QString::number(index);
}

const QStringList& CurrentPlaceKeys()
{
    static const QStringList keys{
        QStringLiteral("Name"),
        QStringLiteral("Longitude"),
        QStringLiteral("Latitude"),
        QStringLiteral("Address"),
        QStringLiteral("PrefName"),
        QStringLiteral("CityName"),
        QStringLiteral("AreaName"),
        QStringLiteral("AreaCode"),
        QStringLiteral("Amplification"),
    };
    return keys;
}

namespace {
// The record's fields in the order of CurrentPlaceKeys.
template <typename Rec> auto placeFields(Rec& place)
{
    return std::array{&place.Name,
                      &place.Longitude,
                      &place.Latitude,
                      &place.Address,
                      &place.Prefname,
                      &place.CityName,
                      &place.AreaName,
                      &place.AreaCode,
                      &place.Amplification};
}
} // namespace

TCurrentPlaceRec ReadCurrentPlace(const TPlaceIni& ini, const QString& section)
{
    TCurrentPlaceRec place;
    const auto fields = placeFields(place);
    for (qsizetype i = 0; i < CurrentPlaceKeys().size(); ++i) {
        *fields.at(std::size_t(i)) = ini.ReadString(section, CurrentPlaceKeys().at(i));
    }
    return place;
}

void WriteCurrentPlace(TPlaceIni& ini, const QString& section, const TCurrentPlaceRec& place)
{
    const auto fields = placeFields(place);
    for (qsizetype i = 0; i < CurrentPlaceKeys().size(); ++i) {
        ini.WriteString(section, CurrentPlaceKeys().at(i), *fields.at(std::size_t(i)));
    }
}

std::optional<QString> GotoHereScript(const QString& longitude, const QString& latitude)
{
    // The page's position report writes numbers with JavaScript's number-to-text rule; only such
    // texts go into the script, so nothing else can run in the page.
    static const QRegularExpression number(QStringLiteral(R"(\A-?[0-9]+(\.[0-9]+)?([eE][+-]?[0-9]+)?\z)"));
    if (longitude.isEmpty() || latitude.isEmpty() || !number.match(longitude).hasMatch()
        || !number.match(latitude).hasMatch()) {
        return std::nullopt;
    }
    return QStringLiteral("gotoHere(") + latitude + u',' + longitude + u')';
}
