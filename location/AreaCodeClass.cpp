#include "location/AreaCodeClass.h"

#include "common/ErrorLog.h"
#include "common/PelmorError.h"
#include "common/Resources.h"
#include "common/TextFile.h"
#include "common/TextRules.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <array>
#include <exception>
#include <new>

namespace {
// Moves the text before the first comma of line into field and leaves the rest after the comma
// in line; without a comma the whole line is the field. Fields are neither trimmed nor unquoted.
void CutField(QString& line, QString& field)
{
    if (line.isEmpty()) {
        field.clear();
        return;
    }
    const qsizetype comma = line.indexOf(u',');
    if (comma >= 0) {
        field = line.left(comma);
        line.remove(0, comma + 1);
    } else {
        field = line;
        line.clear();
    }
}

// The tables carry no byte-order mark and are code page 932; a mark would select its encoding.
QStringList tableLines(const TAreaCode::TTableReader& readTable, const QString& name)
{
    return DecodeTextFile(readTable(name)).Lines;
}

// The prefecture of a municipality key: four prefectures whose full names end in 都, 道 or 府,
// otherwise everything up to and including the first 県 (none: no prefecture).
qsizetype prefectureLength(const QString& key)
{
    static const std::array<QString, 4> specialPrefectures = {
        QStringLiteral("東京都"),
        QStringLiteral("北海道"),
        QStringLiteral("京都府"),
        QStringLiteral("大阪府"),
    };
    for (const QString& prefecture : specialPrefectures) {
        if (key.startsWith(prefecture, Qt::CaseInsensitive)) {
            return prefecture.size();
        }
    }
    const qsizetype ken = key.indexOf(u'県');
    return ken >= 0 ? ken + 1 : 0;
}

// ヶ and ケ (ヵ and カ) are one letter in addresses: "龍ヶ崎市" is the table's "龍ケ崎市".
QString foldSpelling(QString text)
{
    text.replace(u'\u30F6', u'\u30B1');
    text.replace(u'\u30F5', u'\u30AB');
    return text;
}

// What an address must begin with to match the entry with this key: the key itself, or for the
// entry that covers a whole prefecture ("奈良県奈良県全域") the prefecture.
QString matchKeyOf(const QString& key)
{
    const QString prefecture = key.left(prefectureLength(key));
    if (!prefecture.isEmpty() && key.mid(prefecture.size()) == prefecture + QStringLiteral("全域")) {
        return foldSpelling(prefecture);
    }
    return foldSpelling(key);
}

// A town or village with its district ("北佐久郡軽井沢町"), written without it ("軽井沢町"); none
// for every other name. The district is everything up to the first 郡 ("赤穂郡上郡町").
std::optional<QString> withoutDistrict(const QString& name)
{
    const qsizetype prefLength = prefectureLength(name);
    const QString municipality = name.mid(prefLength);
    const qsizetype gun = municipality.indexOf(u'郡');
    if (prefLength == 0 || gun <= 0 || gun + 1 >= municipality.size()
        || !(municipality.endsWith(u'町') || municipality.endsWith(u'村'))) {
        return std::nullopt;
    }
    return name.left(prefLength) + municipality.mid(gun + 1);
}

// A town or village of Tokyo's islands after the name of its island, as their postal addresses
// write it: "東京都八丈町" as "東京都八丈島八丈町", "東京都三宅村" as "東京都三宅島三宅村" (the island
// is the town's name with 島 for 町 or 村). Tokyo's towns and villages without a district are its
// islands; none for every other name, and for a name that already names its island ("東京都大島町").
std::optional<QString> afterIsland(const QString& name)
{
    static const QString tokyo = QStringLiteral("東京都");
    const QString municipality = name.mid(tokyo.size());
    if (!name.startsWith(tokyo) || municipality.size() < 2 || municipality.contains(u'郡')
        || !(municipality.endsWith(u'町') || municipality.endsWith(u'村'))) {
        return std::nullopt;
    }
    const QString island = municipality.chopped(1);
    if (island.endsWith(u'島')) {
        return std::nullopt;
    }
    return tokyo + island + u'島' + municipality;
}

// The text with every choice of written forms for its characters that NameVariants lists,
// the text itself left out.
QStringList variantSpellings(const QString& text)
{
    QStringList spellings{text};
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto variant =
            std::find_if(NameVariants.begin(), NameVariants.end(), [&text, i](const TNameVariantRec& rec) {
                return rec.Official == text.at(i).unicode();
            });
        if (variant == NameVariants.end()) {
            continue;
        }
        const qsizetype before = spellings.size();
        for (qsizetype s = 0; s < before; ++s) {
            for (const char16_t written : variant->Written) {
                QString spelling = spellings.at(s);
                spelling[i] = QChar(written);
                spellings.append(spelling);
            }
        }
    }
    spellings.removeFirst();
    return spellings;
}

QString failureMessage(const std::exception& e)
{
    if (const auto* own = dynamic_cast<const EPelmorError*>(&e)) {
        return own->Message();
    }
    return QString::fromLocal8Bit(e.what());
}
} // namespace

TAreaCode::TAreaCode()
    : TAreaCode(TTableReader(&ReadResource))
{
}

TAreaCode::TAreaCode(const TTableReader& readTable)
{
    try {
        loadTables(readTable);
    } catch (const std::exception& e) {
        WriteErrorLog(QStringLiteral("TAreaCode.Create"), failureMessage(e));
    } catch (...) {
        WriteErrorLog(QStringLiteral("TAreaCode.Create"), QStringLiteral("不明なエラーが発生しました。"));
    }
}

TAreaCode::~TAreaCode() = default;

void TAreaCode::loadTables(const TTableReader& readTable)
{
    // Only the municipality lines are trimmed; an area name keeps a leading blank.
    const QStringList cityLines = tableLines(readTable, QStringLiteral("AreaName"));
    for (const QString& rawLine : cityLines) {
        QString line = TrimText(rawLine);
        if (line.isEmpty()) {
            continue;
        }
        TCityRec rec;
        CutField(line, rec.City);
        CutField(line, rec.Code);
        CityList.append(rec);
        FMatchKeys.append(matchKeyOf(rec.City));
        FForms.append({FMatchKeys.constLast(), CityList.size() - 1, rec.City});
    }
    loadMunicipalityForms(readTable);

    const QStringList codeLines = tableLines(readTable, QStringLiteral("AreaCode"));
    for (QString line : codeLines) {
        if (line.isEmpty()) {
            continue;
        }
        TAreaCodeRec rec;
        CutField(line, rec.Name);
        CutField(line, rec.Code);
        CodeList.append(rec);
    }
}

void TAreaCode::loadMunicipalityForms(const TTableReader& readTable)
{
    // Lines "code,name", UTF-8.
    const QStringList lines = QString::fromUtf8(readTable(QStringLiteral("MuniName"))).split(u'\n');
    QList<TMatchFormRec> islandForms;
    for (const QString& rawLine : lines) {
        const QString line = TrimText(rawLine);
        const qsizetype comma = line.indexOf(u',');
        if (comma < 0) {
            continue;
        }
        const QString full = line.mid(comma + 1);
        const qsizetype entry = wholeKeyMatch(foldSpelling(full));
        if (entry < 0) {
            continue;
        }
        const std::optional<QString> shortName = withoutDistrict(full);
        if (shortName) {
            FForms.append({foldSpelling(*shortName), entry, full});
        }
        if (const std::optional<QString> island = afterIsland(full)) {
            islandForms.append({foldSpelling(*island), entry, full});
        }
    }
    FForms.append(islandForms);
    addVariantForms();
}

void TAreaCode::addVariantForms()
{
    // A text that is some municipality's own form is that municipality's; a variant text that two
    // municipalities' names give names neither.
    QSet<QString> ownForms;
    for (const TMatchFormRec& form : std::as_const(FForms)) {
        ownForms.insert(form.Text);
    }
    QList<TMatchFormRec> variants;
    QHash<QString, qsizetype> variantAt;
    QSet<QString> ambiguous;
    for (const TMatchFormRec& form : std::as_const(FForms)) {
        for (const QString& text : variantSpellings(form.Text)) {
            if (ownForms.contains(text)) {
                continue;
            }
            const auto seen = variantAt.constFind(text);
            if (seen == variantAt.constEnd()) {
                variantAt.insert(text, variants.size());
                variants.append({text, form.Entry, form.Municipality});
            } else if (variants.at(*seen).Municipality != form.Municipality) {
                ambiguous.insert(text);
            }
        }
    }
    for (const TMatchFormRec& variant : std::as_const(variants)) {
        if (!ambiguous.contains(variant.Text)) {
            FForms.append(variant);
        }
    }
}

void TAreaCode::setAddress(const QString& address)
{
    try {
        resolve(address);
    } catch (const std::exception& e) {
        WriteErrorLog(QStringLiteral("TAreaCode.setAddress"), failureMessage(e));
    } catch (...) {
        WriteErrorLog(QStringLiteral("TAreaCode.setAddress"), QStringLiteral("不明なエラーが発生しました。"));
    }
}

std::optional<QString> TAreaCode::AreaNameOfCode(const QString& code) const
{
    std::optional<QString> name;
    for (const TAreaCodeRec& area : CodeList) {
        if (area.Code == code) {
            name = area.Name;
        }
    }
    return name;
}

qsizetype TAreaCode::wholeKeyMatch(const QString& folded) const
{
    qsizetype matched = -1;
    qsizetype best = 0;
    for (qsizetype i = 0; i < CityList.size(); ++i) {
        const QString& key = FMatchKeys.at(i);
        if (key.size() > best && folded.startsWith(key)) {
            matched = i;
            best = key.size();
        }
    }
    return matched;
}

void TAreaCode::resolve(const QString& address)
{
    const TCityRec* matched = nullptr;
    if (!TrimText(address).isEmpty()) {
        FAreaName.clear();
        FAreaCode.clear();

        // The address as given, untrimmed: a leading blank matches no form. The longest form wins,
        // the first of equal ones.
        const QString folded = foldSpelling(address);
        qsizetype best = 0;
        for (const TMatchFormRec& form : std::as_const(FForms)) {
            if (form.Text.size() > best && folded.startsWith(form.Text)) {
                matched = &CityList.at(form.Entry);
                best = form.Text.size();
            }
        }

        if (matched != nullptr) {
            FAreaCode = matched->Code;
            if (!FAreaCode.isEmpty()) {
                for (const TAreaCodeRec& area : std::as_const(CodeList)) {
                    if (area.Code == FAreaCode) {
                        FAreaName = area.Name;
                    }
                }
            }
        }
    }

    FPrefName.clear();
    FCityName.clear();
    if (matched != nullptr) {
        const qsizetype prefLength = prefectureLength(matched->City);
        FPrefName = matched->City.left(prefLength);
        FCityName = TrimText(matched->City.mid(prefLength));
    }
}
