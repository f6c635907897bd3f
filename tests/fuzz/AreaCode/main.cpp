// The area resolver over the shipped tables gives an area only for a whole municipality. Here each
// address is also resolved by a slow reference written from that rule (every key and every
// municipality name tried, the longest beginning wins, a key before a name of the same length),
// and both must agree; a key's mere beginning never gets an area.
// The first byte picks the form of the address: the rest of the input as UTF-8, or a table key
// (two bytes pick it) cut after some characters (one byte) with the rest of the input appended.

#include "common/Resources.h"
#include "common/TextFile.h"
#include "common/TextRules.h"
#include "location/AreaCodeClass.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>
#include <iostream>

namespace {
struct TKeyRec
{
    QString City;
    QString Code;
};

[[noreturn]] void fail(const QString& what)
{
    std::cerr << what.toStdString() << std::endl;
    std::abort();
}

QString field(const QString& line, int index)
{
    return line.section(u',', index, index);
}

// The tables as the resolver's documentation describes them: municipality lines trimmed, area
// lines as they are; empty lines skipped; fields up to the next comma.
const QList<TKeyRec>& cityTable()
{
    static const QList<TKeyRec> table = [] {
        QList<TKeyRec> rows;
        for (const QString& raw : DecodeTextFile(ReadResource(QStringLiteral("AreaName"))).Lines) {
            const QString line = TrimText(raw);
            if (!line.isEmpty()) {
                rows.append({field(line, 0), field(line, 1)});
            }
        }
        return rows;
    }();
    return table;
}

const QList<TKeyRec>& areaTable()
{
    static const QList<TKeyRec> table = [] {
        QList<TKeyRec> rows;
        for (const QString& line : DecodeTextFile(ReadResource(QStringLiteral("AreaCode"))).Lines) {
            if (!line.isEmpty()) {
                rows.append({field(line, 0), field(line, 1)}); // name, code
            }
        }
        return rows;
    }();
    return table;
}

QString folded(QString text)
{
    return text.replace(u'\u30F6', u'\u30B1').replace(u'\u30F5', u'\u30AB');
}

// Prefecture of a key or name: 東京都, 北海道, 京都府, 大阪府, else up to the first 県.
QString prefectureOf(const QString& name)
{
    for (const QString& special : {QStringLiteral("東京都"), QStringLiteral("北海道"), QStringLiteral("京都府"),
                                   QStringLiteral("大阪府")}) {
        if (name.startsWith(special)) {
            return special;
        }
    }
    const qsizetype ken = name.indexOf(u'県');
    return ken < 0 ? QString() : name.left(ken + 1);
}

// What an address must begin with to be in the key's municipality.
QString beginningOf(const TKeyRec& key)
{
    const QString pref = prefectureOf(key.City);
    return !pref.isEmpty() && key.City == pref + pref + QStringLiteral("全域") ? pref : key.City;
}

// The beginning of every key, folded, in table order.
const QList<QString>& keyBeginnings()
{
    static const QList<QString> beginnings = [] {
        QList<QString> list;
        for (const TKeyRec& rec : cityTable()) {
            list.append(folded(beginningOf(rec)));
        }
        return list;
    }();
    return beginnings;
}

// The longest key whose beginning the text starts with; the first of equal ones.
const TKeyRec* longestKey(const QString& text, qsizetype* length)
{
    const TKeyRec* best = nullptr;
    *length = 0;
    for (qsizetype i = 0; i < cityTable().size(); ++i) {
        const QString& beginning = keyBeginnings().at(i);
        if (beginning.size() > *length && text.startsWith(beginning)) {
            best = &cityTable().at(i);
            *length = beginning.size();
        }
    }
    return best;
}

struct TShortNameRec
{
    QString Short;
    const TKeyRec* Key; // of the full name
};

// Towns and villages of the names table written without their district, with the key of their
// full name.
const QList<TShortNameRec>& shortNames()
{
    static const QList<TShortNameRec> names = [] {
        QList<TShortNameRec> list;
        for (const QString& line : QString::fromUtf8(ReadResource(QStringLiteral("MuniName"))).split(u'\n')) {
            const QString name = line.section(u',', 1);
            const QString pref = prefectureOf(name);
            const QString rest = name.mid(pref.size());
            const qsizetype gun = rest.indexOf(u'郡');
            if (!pref.isEmpty() && gun > 0 && gun + 1 < rest.size() && (rest.endsWith(u'町') || rest.endsWith(u'村'))) {
                qsizetype ignored = 0;
                list.append({folded(pref + rest.mid(gun + 1)), longestKey(folded(name), &ignored)});
            }
        }
        return list;
    }();
    return names;
}

// The slow reference of the whole-municipality rule.
const TKeyRec* fullScan(const QString& address)
{
    const QString text = folded(address);
    qsizetype bestLength = 0;
    const TKeyRec* best = longestKey(text, &bestLength);
    for (const TShortNameRec& name : shortNames()) {
        if (name.Key != nullptr && name.Short.size() > bestLength && text.startsWith(name.Short)) {
            best = name.Key;
            bestLength = name.Short.size();
        }
    }
    return best;
}

QString areaNameOf(const QString& code)
{
    QString name;
    for (const TKeyRec& area : areaTable()) {
        if (!code.isEmpty() && area.Code == code) {
            name = area.City;
        }
    }
    return name;
}

void check(TAreaCode& resolver, const QString& address)
{
    const QString previousName = resolver.AreaName();
    const QString previousCode = resolver.AreaCode();
    resolver.setAddress(address);
    const QString got = QStringLiteral("[%1|%2|%3|%4]").arg(resolver.PrefName(), resolver.CityName(),
                                                            resolver.AreaCode(), resolver.AreaName());
    if (TrimText(address).isEmpty()) {
        if (!resolver.PrefName().isEmpty() || !resolver.CityName().isEmpty() || resolver.AreaName() != previousName
            || resolver.AreaCode() != previousCode) {
            fail(QStringLiteral("a blank address gave %1").arg(got));
        }
        return;
    }
    const TKeyRec* expected = fullScan(address);
    if (expected == nullptr) {
        if (!resolver.PrefName().isEmpty() || !resolver.CityName().isEmpty() || !resolver.AreaCode().isEmpty()
            || !resolver.AreaName().isEmpty()) {
            fail(QStringLiteral("'%1' matches no key but resolved to %2").arg(address, got));
        }
        return;
    }
    const bool samePlace = expected->City.startsWith(resolver.PrefName())
                           && TrimText(expected->City.mid(resolver.PrefName().size())) == resolver.CityName();
    if (!samePlace || resolver.AreaCode() != expected->Code || resolver.AreaName() != areaNameOf(expected->Code)) {
        fail(QStringLiteral("'%1': the scan gave %2, the full scan the key '%3' (code %4)")
                 .arg(address, got, expected->City, expected->Code));
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static TAreaCode resolver;
    if (size < 1) {
        return 0;
    }
    const auto* text = reinterpret_cast<const char*>(data);
    QString address;
    if ((data[0] & 1) != 0 && size >= 4 && !cityTable().isEmpty()) {
        const TKeyRec& key = cityTable().at(((data[1] << 8) | data[2]) % cityTable().size());
        address = key.City.left(data[3] % (key.City.size() + 1)) + QString::fromUtf8(text + 4, qsizetype(size - 4));
    } else {
        address = QString::fromUtf8(text + 1, qsizetype(size - 1));
    }
    check(resolver, address);
    return 0;
}
