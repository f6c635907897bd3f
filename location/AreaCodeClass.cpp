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

void TAreaCode::resolve(const QString& address)
{
    const TCityRec* matched = nullptr;
    if (!TrimText(address).isEmpty()) {
        FAreaName.clear();
        FAreaCode.clear();

        // The table keeps every run of keys with a common beginning together, so the first key
        // that shares less than the best one found ends the search.
        qsizetype best = 0;
        for (const TCityRec& rec : std::as_const(CityList)) {
            // The address as given, untrimmed: a leading blank matches no key.
            const qsizetype n = CommonPrefixLength(rec.City, address);
            if (n > best) {
                matched = &rec;
                best = n;
            } else if (n < best) {
                break;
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
