// The area resolver over the shipped tables: its scan stops at the first key that shares less
// of the address than the best one found, which is right only while the table keeps every run of
// keys with a common beginning together. Here each address is also resolved by a slow full scan
// of the whole table (the first key sharing the most wins), and both must agree.
// The first byte picks the form of the address: the rest of the input as UTF-8, or a table key
// (two bytes pick it) cut after some characters (one byte) with the rest of the input appended.

#include "common/Resources.h"
#include "common/TextFile.h"
#include "common/TextRules.h"
#include "location/AreaCodeClass.h"

#include <QList>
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

// The slow reference: every key is compared; the first of the longest shared beginnings wins.
const TKeyRec* fullScan(const QString& address)
{
    const TKeyRec* best = nullptr;
    qsizetype bestLength = 0;
    for (const TKeyRec& rec : cityTable()) {
        const qsizetype n = CommonPrefixLength(rec.City, address);
        if (n > bestLength) {
            best = &rec;
            bestLength = n;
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
