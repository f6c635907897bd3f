#include "location/AreaCodeClass.h"

#include "common/ErrorLog.h"
#include "common/PelmorError.h"
#include "common/Resources.h"
#include "common/TextFile.h"
#include "common/TextRules.h"

#include <QStringList>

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
    }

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
    loadMuniAliases(readTable);
}

void TAreaCode::loadMuniAliases(const TTableReader& readTable)
{
    // Lines "code,name", UTF-8.
    const QStringList lines = QString::fromUtf8(readTable(QStringLiteral("MuniName"))).split(u'\n');
    for (const QString& rawLine : lines) {
        const QString line = TrimText(rawLine);
        const qsizetype comma = line.indexOf(u',');
        if (comma < 0) {
            continue;
        }
        const QString full = line.mid(comma + 1);
        if (const std::optional<QString> shortName = withoutDistrict(full)) {
            MuniAliases.append({foldSpelling(*shortName), foldSpelling(full)});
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

const TCityRec* TAreaCode::wholeKeyMatch(const QString& folded, qsizetype* length) const
{
    const TCityRec* matched = nullptr;
    qsizetype best = 0;
    for (qsizetype i = 0; i < CityList.size(); ++i) {
        const QString& key = FMatchKeys.at(i);
        if (key.size() > best && folded.startsWith(key)) {
            matched = &CityList.at(i);
            best = key.size();
        }
    }
    *length = best;
    return matched;
}

void TAreaCode::resolve(const QString& address)
{
    const TCityRec* matched = nullptr;
    if (!TrimText(address).isEmpty()) {
        FAreaName.clear();
        FAreaCode.clear();

        // The address as given, untrimmed: a leading blank matches no key.
        const QString folded = foldSpelling(address);
        qsizetype best = 0;
        matched = wholeKeyMatch(folded, &best);
        // A town or village without its district stands for its full name, which has a key.
        for (const TMuniAliasRec& alias : std::as_const(MuniAliases)) {
            if (alias.Short.size() > best && folded.startsWith(alias.Short)) {
                qsizetype fullLength = 0;
                if (const TCityRec* full = wholeKeyMatch(alias.Full, &fullLength)) {
                    matched = full;
                    best = alias.Short.size();
                }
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
