#pragma once

#include "settings/PresetStore.h"

#include <QList>
#include <QString>

#include <memory>

// The user's presets in the list's order, kept in their file. Every change is written at once,
// so that no preset is lost when the program does not end normally; a failed write leaves the
// list changed (the save at the end tries again) and raises EPelmorError. A file that is there
// but cannot be read is never written: every change is refused, naming the file.
class TPresetList
{
public:
    TPresetList();
    ~TPresetList();
    TPresetList(const TPresetList&) = delete;
    TPresetList& operator=(const TPresetList&) = delete;

    // Reads the presets of the file found in filesFolder (or copied there from programFolder:
    // FindPresetFile). What can be read is loaded; then raises EPelmorError when the file could not
    // be read or copied. Returns the note to show once when the file was copied, else empty.
    QString Load(const QString& filesFolder, const QString& programFolder);
    // Writes the presets a last time and forgets them; nothing is written when there is neither
    // a file nor a preset, or the file could not be read.
    void Close();

    const QList<TCurrentPlaceRec>& Places() const { return FPlaces; }
    int Count() const { return static_cast<int>(FPlaces.size()); }
    // Raises EPelmorError naming the file when changes are refused.
    void CheckChangeable() const;

    // A new preset at the end, named "名無し", with the place's fields (its own name is ignored).
    void AddUnnamed(const TCurrentPlaceRec& place);
    // The preset at index takes the place's fields; its name stays.
    void Overwrite(int index, const TCurrentPlaceRec& place);
    void Delete(int index);
    // The preset's new name as the file will keep it (one line, trimmed); an empty text changes
    // nothing. Returns the name kept.
    QString Rename(int index, const QString& typed);

private:
    void CheckIndex(int index) const;
    void Save();

    std::unique_ptr<TPlaceIni> FIni;
    QList<TCurrentPlaceRec> FPlaces;
};
