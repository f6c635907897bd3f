/*
 * Keeps the presets in an INI file while leaving as much of that file as possible as it was.
 * FindPresetFile settles which file to use, TPlaceIni holds its lines in memory, and the functions
 * at the end map preset records to numbered sections. Reading goes from lines to sections to
 * records; saving goes back through WriteCurrentPlaces, which changes memory only, so UpdateFile
 * must follow for anything to reach the disk. A store made by Unreadable refuses that last step.
 */
#include "settings/PresetStore.h"

#include "common/PelmorError.h"
#include "common/TextRules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <utility>

namespace {
// A path that is there for reading and writing: a link that leads nowhere counts, since writing
// through it could replace what the user meant to keep.
bool isThere(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

bool sameFile(const QString& a, const QString& b)
{
    // The canonical path is empty for a file that does not exist, so links can be resolved only
    // when both files are there. Otherwise the cleaned paths are compared as text, which is how a
    // filesPath not yet made is compared.
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    const QString canonicalB = QFileInfo(b).canonicalFilePath();
    if (!canonicalA.isEmpty() && !canonicalB.isEmpty()) {
        return canonicalA == canonicalB;
    }
    return QDir::cleanPath(QDir::fromNativeSeparators(a)) == QDir::cleanPath(QDir::fromNativeSeparators(b));
}
} // namespace

QString PresetLine(const QString& value)
{
    // A value is one line of the file: a line break in it would cut the value and leave the rest
    // as a stray line.
    if (!value.contains(u'\r') && !value.contains(u'\n')) {
        return value;
    }
    // The pair comes first in the pattern, so a Windows line break becomes one space: "a\r\nb"
    // gives "a b", not two spaces.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QString out = value;
    return out.replace(lineBreak, QStringLiteral(" "));
}

TPresetFileRec FindPresetFile(const QString& filesPath, const QString& besideProgramPath)
{
    TPresetFileRec found{filesPath, {}, {}};
    // A file already at filesPath wins, and nothing is copied over it. Without a usable source,
    // filesPath is returned although nothing is there, and the store starts empty.
    if (isThere(filesPath) || besideProgramPath.isEmpty() || sameFile(filesPath, besideProgramPath)
        || !isThere(besideProgramPath)) {
        return found;
    }
    QFile source(besideProgramPath);
    if (!source.open(QIODevice::ReadOnly)) {
        // The path of the unreadable source is handed back, so the trouble shows up when the store
        // reads it. Returning filesPath would start an empty list as if there had been no presets.
        found.Path = besideProgramPath;
        return found;
    }
    const QByteArray bytes = source.readAll();
    if (source.error() != QFileDevice::NoError) {
        found.Path = besideProgramPath;
        return found;
    }
    try {
        WriteFileAtomically(filesPath, bytes);
        found.CopiedFrom = besideProgramPath;
    } catch (const EPelmorError& error) {
        // The presets are still used from where they are. CopyFailure lets the caller load them
        // first and tell of the failure afterwards.
        found.Path = besideProgramPath;
        found.CopyFailure = error.Message();
    }
    return found;
}

TPlaceIni::TPlaceIni(const QString& path)
    : FFileName(path)
{
    if (!isThere(path)) {
        return;
    }
    FFileExists = true;
    FReadFromFile = true;
    // A value may hold a lone CR (a file written through the platform's INI routines keeps one):
    // it stays in its line, not cut off into a stray line that the next save drops.
    FRead = ReadTextFile(path, TLineBreaks::lbLineFeed);
    // Encoding and byte-order mark are remembered so that a save writes the file in the form it
    // was read in.
    FEncoding = FRead.Encoding;
    FHasBom = FRead.HasBom;
    SetStrings(FRead.Lines);
}

TPlaceIni::~TPlaceIni() = default;

TPlaceIni TPlaceIni::Unreadable(const QString& path)
{
    // With an empty path the constructor finds nothing and returns before reading; the real path
    // is set afterwards, so that messages can name it.
    TPlaceIni ini(QString{});
    ini.FFileName = path;
    ini.FFileExists = true;
    ini.FUnreadable = true;
    return ini;
}

void TPlaceIni::CheckChangeable() const
{
    if (FUnreadable) {
        throw EPelmorError(
            QStringLiteral("プリセットのファイル %1 を読み込めなかったため、プリセットは変更できません。")
                .arg(FFileName));
    }
}

// Each entry keeps its raw line in Read beside the parsed parts. From " Name = Home " come the key
// "Name" and the value "Home", while Read keeps the blanks for writing back.
void TPlaceIni::SetStrings(const QStringList& lines)
{
    FPreamble.clear();
    FSections.clear();
    TSectionRec* current = nullptr;
    for (const QString& rawLine : lines) {
        const QString line = TrimText(rawLine);
        if (line.isEmpty()) {
            // Blank lines before the first section are kept: without them, the bytes of the next
            // line could open the file and read as a byte-order mark.
            if (current == nullptr) {
                FPreamble.append(rawLine);
            }
            continue;
        }
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            const QString name = TrimText(line.mid(1, line.size() - 2));
            // A header met again, in whatever case, continues the earlier section, and its own
            // line is not kept.
            current = findSection(name);
            if (current == nullptr) {
                FSections.append(TSectionRec{name, rawLine, {}});
                // Appending may move the sections in memory, so the pointer is taken anew right
                // after the list grows.
                current = &FSections.last();
            }
            continue;
        }
        if (current == nullptr) {
            FPreamble.append(rawLine);
            continue;
        }
        TLineRec entry;
        entry.Read = rawLine;
        if (line.startsWith(u';')) {
            entry.Comment = true;
        } else if (const qsizetype equals = line.indexOf(u'='); equals >= 0) {
            // Only the first equals sign divides the line: "Address=a=b" gives the value "a=b".
            entry.Key = TrimText(line.left(equals));
            entry.Value = TrimText(line.mid(equals + 1));
            entry.HasValue = true;
        } else {
            entry.Key = line;
        }
        current->Lines.append(entry);
    }
}

// An entry with its raw line goes out unchanged; one whose Read is empty is built from key and
// value. SetStrings drops blank lines inside sections, and one is put after each section here, so
// repeated saves do not pile them up.
QStringList TPlaceIni::GetStrings() const
{
    QStringList lines = FPreamble;
    for (const TSectionRec& section : FSections) {
        lines.append(section.ReadHeader.isEmpty() ? u'[' + section.Name + u']' : section.ReadHeader);
        for (const TLineRec& entry : section.Lines) {
            if (!entry.Read.isEmpty()) {
                lines.append(entry.Read);
            } else {
                lines.append(entry.HasValue ? entry.Key + u'=' + PresetLine(entry.Value) : entry.Key);
            }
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
    // The cast is sound because this overload runs only on a store that is not const. The pointer
    // holds until FSections is changed.
    return const_cast<TSectionRec*>(std::as_const(*this).findSection(section));
}

// A section with nothing but comments counts as missing, so ReadCurrentPlaces makes no blank
// preset of it.
bool TPlaceIni::SectionExists(const QString& section) const
{
    const TSectionRec* found = findSection(section);
    return found != nullptr && std::any_of(found->Lines.cbegin(), found->Lines.cend(), [](const TLineRec& entry) {
               return !entry.Comment;
           });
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
            // The first match wins when a key is repeated. An empty value is returned as it is;
            // the default is for a missing key only.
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
        FSections.append(TSectionRec{section, {}, {}});
        found = &FSections.last();
    }
    for (TLineRec& entry : found->Lines) {
        if (entry.HasValue && entry.Key.compare(ident, Qt::CaseInsensitive) == 0) {
            // An equal value leaves Read alone, so the line keeps its spacing. A new value must
            // clear it, or GetStrings would write the old line again.
            if (entry.Value != value) {
                entry.Value = value;
                entry.Read.clear();
            }
            return;
        }
    }
    TLineRec entry;
    entry.Key = ident;
    entry.Value = value;
    entry.HasValue = true;
    found->Lines.append(entry);
}

void TPlaceIni::EraseSection(const QString& section)
{
    FSections.removeIf([&section](const TSectionRec& candidate) {
        return candidate.Name.compare(section, Qt::CaseInsensitive) == 0;
    });
}

void TPlaceIni::MoveSectionToEnd(const QString& section)
{
    if (const TSectionRec* found = findSection(section)) {
        // A copy is needed: erasing destroys the section that the pointer refers to.
        const TSectionRec moved = *found;
        EraseSection(section);
        FSections.append(moved);
    }
}

void TPlaceIni::UpdateFile()
{
    CheckChangeable();
    const QStringList lines = GetStrings();
    const bool holdsNothing = std::all_of(lines.cbegin(), lines.cend(), [](const QString& line) {
        return TrimText(line).isEmpty();
    });
    // Applies only to a store that did not start from a file. If its last preset is deleted, the
    // file it made is removed; a file that was read at the start is written even when empty.
    if (!FReadFromFile && holdsNothing) {
        // The folder is left as it was found. A file that cannot be removed is written empty.
        if (!FFileExists || QFile::remove(FFileName)) {
            FFileExists = false;
            return;
        }
    }
    TTextFileRec file;
    file.Lines = lines;
    file.RawLines = FRead.RawLines;
    file.Encoding = FEncoding;
    file.HasBom = FHasBom;
    // A character that CP932 lacks, such as an emoji in a name, would be lost, so the whole file
    // moves to UTF-8. The mark lets the encoding be recognized at the next read.
    if (file.Encoding == TTextEncoding::teCp932 && FindUnencodable(file.Lines.join(u'\n'), file.Encoding)) {
        file.Encoding = TTextEncoding::teUtf8;
        file.HasBom = true;
        file.RawLines.clear();
    }
    WriteTextFile(FFileName, file);
    // Set only after the write, so a write that raises leaves the remembered form as it was. After
    // a switch to UTF-8, later saves stay with it.
    FFileExists = true;
    FEncoding = file.Encoding;
    FHasBom = file.HasBom;
}

QString CurrentPlaceSection(int index)
{
    return QStringLiteral("CP") + QString::number(index);
}

// The order is tied to placeFields by position. A key added here alone makes the at() calls on the
// fields throw; a field added there alone is never read or written.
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

std::optional<int> CurrentPlaceIndex(const QString& section)
{
    // "CP0" gives 0 and "cp12" gives 12, while "CP", "CP007" and "CPX" are left alone as sections
    // of another kind. At most nine digits are taken, so the largest number, 999999999, fits an
    // int.
    static const QRegularExpression name(QStringLiteral(R"(\ACP(0|[1-9][0-9]{0,8})\z)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = name.match(section);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return match.captured(1).toInt();
}

QList<TCurrentPlaceRec> ReadCurrentPlaces(const TPlaceIni& ini)
{
    QList<std::pair<int, QString>> sections;
    for (const QString& section : ini.ReadSections()) {
        if (const std::optional<int> index = CurrentPlaceIndex(section); index && ini.SectionExists(section)) {
            sections.append({*index, section});
        }
    }
    // Sorted by number, not by place in the file or as text: CP10 standing before CP2 is still
    // read after it. Gaps close up, so CP0 and CP3 become positions 0 and 1.
    std::sort(sections.begin(), sections.end());
    QList<TCurrentPlaceRec> places;
    for (const auto& [index, section] : sections) {
        places.append(ReadCurrentPlace(ini, section));
    }
    return places;
}

// Presets are numbered anew from 0 on each call, so deleting the first of three leaves CP0 and CP1
// and no stale CP2. Comments and unknown keys inside the old preset sections go with them.
void WriteCurrentPlaces(TPlaceIni& ini, const QList<TCurrentPlaceRec>& places)
{
    QStringList others;
    // ReadSections returns its own list of names, so sections can be erased during the walk.
    for (const QString& section : ini.ReadSections()) {
        if (CurrentPlaceIndex(section)) {
            ini.EraseSection(section);
        } else {
            others.append(section);
        }
    }
    for (int i = 0; i < int(places.size()); ++i) {
        WriteCurrentPlace(ini, CurrentPlaceSection(i), places.at(i));
    }
    // The new preset sections were appended behind the others. Moving each of the others to the
    // end in turn puts the presets first and keeps the others' order: A, B, CP0 becomes CP0, A, B.
    for (const QString& section : others) {
        ini.MoveSectionToEnd(section);
    }
}
