#include "settings/PresetList.h"

#include "common/PelmorError.h"
#include "common/TextRules.h"

#include <QDir>

namespace {
// The presets file in a folder.
QString presetsIn(const QString& folder)
{
    return folder + QDir::separator() + QStringLiteral("CurrentPlace.ini");
}
} // namespace

TPresetList::TPresetList() = default;
TPresetList::~TPresetList() = default;

QString TPresetList::Load(const QString& filesFolder, const QString& programFolder)
{
    // A file that is there but cannot be read gets a store that refuses every change, so that
    // neither a change nor the save at the end replaces the user's presets with what is shown.
    FIni.reset();
    FPlaces.clear();
    const TPresetFileRec file = FindPresetFile(presetsIn(filesFolder), presetsIn(programFolder));
    try {
        FIni = std::make_unique<TPlaceIni>(file.Path);
    } catch (const EPelmorError&) {
        FIni = std::make_unique<TPlaceIni>(TPlaceIni::Unreadable(file.Path));
        throw;
    }
    FPlaces = ReadCurrentPlaces(*FIni);
    if (!file.CopyFailure.isEmpty()) {
        throw EPelmorError(file.CopyFailure);
    }
    if (file.CopiedFrom.isEmpty()) {
        return {};
    }
    return QStringLiteral("プログラムのフォルダーにあったプリセット (%1) を、このツールがファイルを置くフォルダーに"
                          "写しました (%2)。これからはこちらに保存し、こちらから読み込みます。")
        .arg(QDir::toNativeSeparators(file.CopiedFrom), QDir::toNativeSeparators(file.Path));
}

void TPresetList::Close()
{
    const std::unique_ptr<TPlaceIni> ini = std::move(FIni);
    const QList<TCurrentPlaceRec> places = std::exchange(FPlaces, {});
    // Nothing to keep when there is neither a file nor a preset; an unreadable file was told
    // about at the start and stays as it is.
    if (!ini || ini->IsUnreadable() || (places.isEmpty() && !ini->FileExists())) {
        return;
    }
    WriteCurrentPlaces(*ini, places);
    ini->UpdateFile();
}

void TPresetList::CheckChangeable() const
{
    // A change is refused when the file could not be read at the start: it would be lost at the
    // end, or replace the presets the file holds.
    if (FIni) {
        FIni->CheckChangeable();
    }
}

void TPresetList::AddUnnamed(const TCurrentPlaceRec& place)
{
    CheckChangeable();
    TCurrentPlaceRec preset = place;
    preset.Name = QStringLiteral("名無し");
    FPlaces.append(preset);
    Save();
}

void TPresetList::Overwrite(int index, const TCurrentPlaceRec& place)
{
    CheckIndex(index);
    CheckChangeable();
    TCurrentPlaceRec preset = place;
    preset.Name = FPlaces.at(index).Name;
    FPlaces[index] = preset;
    Save();
}

void TPresetList::Delete(int index)
{
    CheckIndex(index);
    CheckChangeable();
    FPlaces.removeAt(index);
    Save();
}

QString TPresetList::Rename(int index, const QString& typed)
{
    CheckIndex(index);
    if (typed.isEmpty()) {
        return FPlaces.at(index).Name;
    }
    CheckChangeable();
    // A pasted line break is kept by the file as a space: the list shows the name as it will be
    // read at the next start.
    FPlaces[index].Name = TrimText(PresetLine(typed));
    Save();
    return FPlaces.at(index).Name;
}

void TPresetList::CheckIndex(int index) const
{
    if (index < 0 || index >= Count()) {
        throw EPelmorError(QStringLiteral("プリセットの番号 %1 は範囲外です。").arg(index));
    }
}

void TPresetList::Save()
{
    if (FIni) {
        WriteCurrentPlaces(*FIni, FPlaces);
        FIni->UpdateFile();
    }
}
