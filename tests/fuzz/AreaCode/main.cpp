// The area resolver over the shipped tables gives an area only for a whole municipality. Here each
// address is also resolved by a slow reference written from that rule (every key, every
// municipality name without its district and every Tokyo island town after its island tried, the
// longest beginning wins, a key before a name of the same length; a longer beginning that is
// written with the listed kanji variants of exactly one municipality's forms, and is no form's own
// text, wins too), and both must agree; a key's mere beginning never gets an area.
// The first byte picks the form of the address: the rest of the input as UTF-8, or a table key
// (two bytes pick it) cut after some characters (one byte) with the rest of the input appended.

#include "common/Resources.h"
#include "common/TextFile.h"
#include "common/TextRules.h"
#include "location/AreaCodeClass.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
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
    for (const QString& special :
         {QStringLiteral("東京都"), QStringLiteral("北海道"), QStringLiteral("京都府"), QStringLiteral("大阪府")}) {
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

// A text that places an address in a municipality, with the key that gives its area and the
// municipality's written name.
struct TFormRec
{
    QString Text;
    const TKeyRec* Key;
    QString Municipality;
};

// Every key's beginning; towns and villages of the names table written without their district;
// Tokyo's island towns and villages (those without a district) after their island, the town's
// name with 島 for 町 or 村, unless the name already ends in the island ("大島町").
const QList<TFormRec>& ownForms()
{
    static const QList<TFormRec> forms = [] {
        QList<TFormRec> list;
        for (qsizetype i = 0; i < cityTable().size(); ++i) {
            list.append({keyBeginnings().at(i), &cityTable().at(i), cityTable().at(i).City});
        }
        QList<TFormRec> islands;
        for (const QString& line : QString::fromUtf8(ReadResource(QStringLiteral("MuniName"))).split(u'\n')) {
            const QString name = line.section(u',', 1);
            const QString pref = prefectureOf(name);
            const QString rest = name.mid(pref.size());
            const bool town = rest.endsWith(u'町') || rest.endsWith(u'村');
            const qsizetype gun = rest.indexOf(u'郡');
            qsizetype ignored = 0;
            const TKeyRec* key = longestKey(folded(name), &ignored);
            if (pref.isEmpty() || key == nullptr) {
                continue;
            }
            if (gun > 0 && gun + 1 < rest.size() && town) {
                list.append({folded(pref + rest.mid(gun + 1)), key, name});
            }
            if (pref == QStringLiteral("東京都") && gun < 0 && town && rest.size() >= 2
                && !rest.chopped(1).endsWith(u'島')) {
                islands.append({folded(pref + rest.chopped(1) + u'島' + rest), key, name});
            }
        }
        return list + islands;
    }();
    return forms;
}

// The written character stands for the official one: the same, or one of its listed variants.
bool writtenFor(QChar written, QChar official)
{
    if (written == official) {
        return true;
    }
    for (const TNameVariantRec& variant : NameVariants) {
        if (variant.Official == official.unicode()
            && variant.Written.find(written.unicode()) != std::u16string_view::npos) {
            return true;
        }
    }
    return false;
}

bool writtenWithVariants(QStringView written, const QString& form)
{
    if (written.size() != form.size()) {
        return false;
    }
    for (qsizetype i = 0; i < form.size(); ++i) {
        if (!writtenFor(written.at(i), form.at(i))) {
            return false;
        }
    }
    return true;
}

// The slow reference of the whole-municipality rule.
const TKeyRec* fullScan(const QString& address)
{
    const QString text = folded(address);
    const TKeyRec* best = nullptr;
    qsizetype bestLength = 0;
    for (const TFormRec& form : ownForms()) {
        if (form.Text.size() > bestLength && text.startsWith(form.Text)) {
            best = form.Key;
            bestLength = form.Text.size();
        }
    }
    // The longest beginning, longer than the own form found, written with variants of one
    // municipality's forms alone.
    qsizetype longestForm = 0;
    for (const TFormRec& form : ownForms()) {
        longestForm = std::max(longestForm, form.Text.size());
    }
    for (qsizetype length = std::min(text.size(), longestForm); length > bestLength; --length) {
        const QStringView beginning = QStringView(text).left(length);
        QSet<QString> municipalities;
        const TKeyRec* key = nullptr;
        bool own = false;
        for (const TFormRec& form : ownForms()) {
            if (form.Text == beginning) {
                own = true;
            } else if (writtenWithVariants(beginning, form.Text)) {
                municipalities.insert(form.Municipality);
                key = form.Key;
            }
        }
        if (!own && municipalities.size() == 1) {
            return key;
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
    const QString got = QStringLiteral("[%1|%2|%3|%4]")
                            .arg(resolver.PrefName(), resolver.CityName(), resolver.AreaCode(), resolver.AreaName());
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
