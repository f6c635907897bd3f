#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

class QMenu;
class QTreeWidgetItem;
class QWidget;
class TFormWaits;
class TPlace;
class TPresetList;
struct TCurrentPlaceRec;

namespace Ui {
class PelmorForm;
}

// The preset list on the form: a view of the presets (TPresetList, which keeps their rules) and
// its context menu, whose items add the place shown, overwrite, delete and rename a preset, and
// show a preset's place.
class TPresetsView
{
    Q_DISABLE_COPY_MOVE(TPresetsView)

public:
    // place: the place the form shows. mapGoto moves the map's marker to a point; false when the
    // map is not up (the user was told).
    TPresetsView(QWidget& form,
                 Ui::PelmorForm& ui,
                 TPlace& place,
                 TFormWaits& waits,
                 std::function<bool(const QString& longitude, const QString& latitude)> mapGoto);
    ~TPresetsView();

    // Reads the presets (from filesFolder, or copied there from programFolder once) and lists them.
    void Load(const QString& filesFolder, const QString& programFolder);
    // Writes the presets a last time; the list is emptied.
    void Close();
    QMenu* Menu() const { return FPopupMenu1; }

private:
    void MakeMenu(QWidget& form);
    void Add();
    void Overwrite();
    void Delete();
    void Edit();
    // The end of editing a name: S becomes the name kept.
    void Edited(QTreeWidgetItem* item, QString& S);
    void ShowDetails();
    // The place shown and the boxes that show it.
    void Show(const TCurrentPlaceRec& preset);
    // Raises EPelmorError, naming them, while details of another point are shown.
    void CheckPlace() const;
    // The row of the preset chosen in the list; -1 when none is.
    int SelectedRow() const;

    Ui::PelmorForm& FUi;
    TPlace& FPlace;
    TFormWaits& FWaits;
    const std::function<bool(const QString&, const QString&)> FMapGoto;
    // The presets the list shows, in its order.
    const std::unique_ptr<TPresetList> FPresets;
    QMenu* FPopupMenu1 = nullptr;
};
