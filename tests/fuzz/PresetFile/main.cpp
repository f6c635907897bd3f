// The preset file, of arbitrary bytes: loading it, saving it and loading it again gives the same
// presets (in the program's order, and every section with every value) in the same encoding,
// with or without the mark as before.

#include "common/PelmorError.h"
#include "settings/PresetStore.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>

namespace {
[[noreturn]] void fail(const QString& what, const QByteArray& before)
{
    std::cerr << what.toStdString() << "\nfile: " << before.toHex(' ').toStdString() << std::endl;
    std::abort();
}

QString& presetPath()
{
    static QString path;
    return path;
}

void appendPlace(QStringList& out, const TCurrentPlaceRec& place)
{
    out << place.Name << place.Longitude << place.Latitude << place.Address << place.Prefname << place.CityName
        << place.AreaName << place.AreaCode << place.Amplification;
}

// The presets in the program's order, then every section in name order with the preset keys'
// values.
QStringList contentOf(const TPlaceIni& ini)
{
    QStringList out;
    for (const TCurrentPlaceRec& place : ReadCurrentPlaces(ini)) {
        appendPlace(out, place);
    }
    QStringList sections = ini.ReadSections();
    std::sort(sections.begin(), sections.end());
    for (const QString& section : sections) {
        out << section;
        appendPlace(out, ReadCurrentPlace(ini, section));
    }
    return out;
}
bool isPlainAscii(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::abort();
    }
    const QByteArray bytes = file.readAll();
    return std::all_of(bytes.cbegin(), bytes.cend(), [](char byte) {
        return (static_cast<unsigned char>(byte) & 0x80) == 0;
    });
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static QTemporaryDir folder;
    presetPath() = folder.filePath(QStringLiteral("CurrentPlace.ini"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray before(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QFile file(presetPath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(before) != before.size()) {
            std::abort();
        }
    }
    try {
        TPlaceIni first(presetPath());
        first.UpdateFile();
        const TPlaceIni second(presetPath());
        if (contentOf(first) != contentOf(second)) {
            fail(QStringLiteral("the presets changed: [%1] -> [%2]")
                     .arg(contentOf(first).join(u'|'), contentOf(second).join(u'|')),
                 before);
        }
        // A file written with ASCII bytes alone and no mark says nothing of its encoding (the one
        // character beyond ASCII may have gone with a repeated section's heading): it is read as the
        // program's default, which writes the same bytes.
        if ((first.Encoding() != second.Encoding() && !isPlainAscii(presetPath()))
            || first.HasBom() != second.HasBom()) {
            fail(QStringLiteral("the encoding changed: %1%2 -> %3%4")
                     .arg(EncodingDisplayName(first.Encoding()),
                          first.HasBom() ? QStringLiteral(" with mark") : QString(),
                          EncodingDisplayName(second.Encoding()),
                          second.HasBom() ? QStringLiteral(" with mark") : QString()),
                 before);
        }
    } catch (const EPelmorError& e) {
        fail(QStringLiteral("load, save, load failed: %1").arg(e.Message()), before);
    }
    return 0;
}
