#include "ui_PelmorForm.h"

#include "app/ErrorBox.h"
#include "app/PelmorUnit.h"
#include "common/ErrorLog.h"
#include "common/Messages.h"
#include "common/TextRules.h"
#include "location/Place.h"
#include "location/PlaceCheck.h"
#include "map/WebBrowser.h"
#include "settings/PresetList.h"
#include "settings/PresetStore.h"

#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include <functional>
#include <utility>

namespace {
// A row of the preset list: a view of the preset at its position in the form's TPresetList.
class TPresetItem : public QTreeWidgetItem
{
public:
    explicit TPresetItem(const TCurrentPlaceRec& place)
        : QTreeWidgetItem(UserType)
    {
        setFlags(flags() | Qt::ItemIsEditable);
        setText(0, place.Name);
        ShowSubItems(place);
    }

    // The caption and the four sub-items are copies of the preset's fields.
    void ShowSubItems(const TCurrentPlaceRec& place)
    {
        setText(1, place.Longitude);
        setText(2, place.Latitude);
        setText(3, place.AreaName);
        setText(4, place.Amplification);
        for (int column = 1; column <= 4; ++column) {
            setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
        }
    }
};

TPresetItem* presetOf(QTreeWidgetItem* item)
{
    return item != nullptr && item->type() == QTreeWidgetItem::UserType ? static_cast<TPresetItem*>(item) : nullptr;
}

// The details a preset keeps, each beside the place's detail it is.
constexpr std::pair<QString TCurrentPlaceRec::*, QString TPlaceDetailsRec::*> presetDetails[] = {
    {&TCurrentPlaceRec::Address, &TPlaceDetailsRec::Address},
    {&TCurrentPlaceRec::Prefname, &TPlaceDetailsRec::Pref},
    {&TCurrentPlaceRec::CityName, &TPlaceDetailsRec::City},
    {&TCurrentPlaceRec::AreaName, &TPlaceDetailsRec::AreaName},
    {&TCurrentPlaceRec::AreaCode, &TPlaceDetailsRec::AreaCode},
    {&TCurrentPlaceRec::Amplification, &TPlaceDetailsRec::Amplification},
};

// Everything but the name, from the place shown: what adding and overwriting a preset take.
TCurrentPlaceRec placeFields(const TPlace& shown)
{
    const TPlaceDetailsRec details = shown.Details();
    TCurrentPlaceRec place;
    place.Longitude = shown.Text(TPlaceField::pfLongitude);
    place.Latitude = shown.Text(TPlaceField::pfLatitude);
    for (const auto& [presetField, detail] : presetDetails) {
        place.*presetField = details.*detail;
    }
    return place;
}

// Only the name is edited in place; the edited text passes through the form's end-of-editing
// handler, which may change it, before the list keeps it.
class TNameEditDelegate : public QStyledItemDelegate
{
public:
    using TEdited = std::function<void(QTreeWidgetItem*, QString&)>;

    TNameEditDelegate(QTreeWidget* list, TEdited edited)
        : QStyledItemDelegate(list)
        , FList(list)
        , FEdited(std::move(edited))
    {
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (index.column() != 0) {
            return nullptr;
        }
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        auto* line = qobject_cast<QLineEdit*>(editor);
        if (line == nullptr) {
            QStyledItemDelegate::setModelData(editor, model, index);
            return;
        }
        QString text = line->text();
        FEdited(FList->itemFromIndex(index), text);
        model->setData(index, text, Qt::EditRole);
    }

private:
    QTreeWidget* FList;
    TEdited FEdited;
};

// The fields a new preset needs that are empty, named as a screen reader names them ("経度・地盤増幅率");
// empty when none is.
QString MissingForPreset(const Ui::PelmorForm& ui)
{
    const std::pair<const QLineEdit*, const char16_t*> needed[] = {
        {ui.LongitudeBox, u"経度"},
        {ui.LatitudeBox, u"緯度"},
        {ui.AreaCodeBox, u"エリアコード"},
        {ui.AmplificationBox, u"地盤増幅率"},
    };
    QStringList missing;
    for (const auto& [box, name] : needed) {
        if (box->text().isEmpty()) {
            missing << QString::fromUtf16(name);
        }
    }
    return missing.join(u'・');
}

} // namespace

void TPelmorForm::ConnectPresetHandlers()
{
    QTreeWidget* list = FUi->ListView1;
    list->setItemDelegate(
        new TNameEditDelegate(list, GuardedSlot(std::bind_front(&TPelmorForm::ListView1Edited, this))));
    const auto bind = [this](QAction* action, void (TPelmorForm::*handler)()) {
        ConnectGuarded(action, &QAction::triggered, this, std::bind_front(handler, this));
    };
    bind(FUi->menuAdd, &TPelmorForm::menuAddClick);
    bind(FUi->MenuOverwrite, &TPelmorForm::MenuOverwriteClick);
    bind(FUi->MenuDelete, &TPelmorForm::MenuDeleteClick);
    bind(FUi->MenuEdit, &TPelmorForm::MenuEditClick);
    bind(FUi->MenuDetails, &TPelmorForm::MenuDetailsClick);

    // The items that work on a row are offered only while a row is selected.
    const auto offerRowItems = [this] {
        const bool selected = !FUi->ListView1->selectedItems().isEmpty();
        for (QAction* action : {FUi->MenuOverwrite, FUi->MenuDelete, FUi->MenuEdit, FUi->MenuDetails}) {
            action->setEnabled(selected);
        }
    };
    connect(list, &QTreeWidget::itemSelectionChanged, this, offerRowItems);
    connect(FPopupMenu1, &QMenu::aboutToShow, this, offerRowItems);
    offerRowItems();

    // Adding needs four fields; while one is empty the item is greyed like the others, and its
    // tooltip says which are missing (offline the amplification factor always is).
    FPopupMenu1->setToolTipsVisible(true);
    const auto offerAddItem = [this] {
        const QString missing = MissingForPreset(*FUi);
        FUi->menuAdd->setEnabled(missing.isEmpty());
        FUi->menuAdd->setToolTip(missing.isEmpty() ? QString()
                                                   : missing + QStringLiteral("が空のため追加できません。"));
    };
    for (QLineEdit* box : {FUi->LongitudeBox, FUi->LatitudeBox, FUi->AreaCodeBox, FUi->AmplificationBox}) {
        connect(box, &QLineEdit::textChanged, this, offerAddItem);
    }
    offerAddItem();
}

void TPelmorForm::LoadCurrentPlaces()
{
    const auto showLoaded = qScopeGuard([this] {
        for (const TCurrentPlaceRec& place : FPresets->Places()) {
            FUi->ListView1->addTopLevelItem(new TPresetItem(place));
        }
    });
    const QString copied = FPresets->Load(FSettings.FilesFolder, FSettings.ProgramFolder);
    if (!copied.isEmpty()) {
        ShowMessage(copied); // said once: from now on the copy is there and is what is read
    }
}

void TPelmorForm::SaveCurrentPlaces()
{
    FUi->ListView1->clear();
    if (FPresets) {
        FPresets->Close();
    }
}

bool TPelmorForm::MapGotoHere(const QString& longitude, const QString& latitude)
{
    if (const std::optional<QString> script = GotoPlaceScript(longitude, latitude)) {
        if (!WaitForMap()) {
            return false;
        }
        WebBrowser1()->ExecJScript(*script);
    }
    return true;
}

void TPelmorForm::CheckPresetPlace() const
{
    // A preset keeps a place as one: details of another point would later be shown as its own.
    const QString stale = StaleDetailsNote(FPlace->StaleDetails(), FPlace->Point());
    if (!stale.isEmpty()) {
        throw EPelmorError(stale
                           + QStringLiteral("\nこのままではプリセットに保存できません。「詳細取得」で求め直すか、"
                                            "詳細を入力し直してください。"));
    }
}

void TPelmorForm::menuAddClick()
{
    if (!MissingForPreset(*FUi).isEmpty()) {
        return;
    }
    FPresets->CheckChangeable();
    CheckPresetPlace();
    // The list shows what the presets hold even when writing them failed.
    const auto showAdded = qScopeGuard([this] {
        if (FPresets->Count() > FUi->ListView1->topLevelItemCount()) {
            FUi->ListView1->addTopLevelItem(new TPresetItem(FPresets->Places().constLast()));
        }
    });
    FPresets->AddUnnamed(placeFields(*FPlace));
}

void TPelmorForm::MenuOverwriteClick()
{
    const int row = SelectedPresetRow();
    if (row < 0 || FUi->LongitudeBox->text().isEmpty() || FUi->LatitudeBox->text().isEmpty()) {
        return;
    }
    FPresets->CheckChangeable();
    CheckPresetPlace();
    const auto showOverwritten = qScopeGuard([this, row] {
        presetOf(FUi->ListView1->topLevelItem(row))->ShowSubItems(FPresets->Places().at(row));
    });
    FPresets->Overwrite(row, placeFields(*FPlace));
}

void TPelmorForm::MenuDeleteClick()
{
    const int row = SelectedPresetRow();
    if (row < 0) {
        return;
    }
    FPresets->CheckChangeable();
    const auto showDeleted = qScopeGuard([this, row] {
        if (FPresets->Count() < FUi->ListView1->topLevelItemCount()) {
            delete FUi->ListView1->topLevelItem(row);
        }
    });
    FPresets->Delete(row);
}

void TPelmorForm::MenuEditClick()
{
    QTreeWidgetItem* item = FUi->ListView1->selectedItems().value(0);
    if (item == nullptr) {
        return;
    }
    FPresets->CheckChangeable();
    QTreeWidget* list = FUi->ListView1;
    if (list->editTriggers() == QAbstractItemView::NoEditTriggers) {
        list->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    }
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    list->editItem(item, 0);
}

void TPelmorForm::ListView1Edited(QTreeWidgetItem* item, QString& S)
{
    const int row = presetOf(item) != nullptr ? FUi->ListView1->indexOfTopLevelItem(item) : -1;
    if (row < 0 || S.isEmpty()) {
        return;
    }
    FPresets->CheckChangeable();
    // Shown as kept even when the write fails: the list holds the new name.
    const auto showRenamed = qScopeGuard([this, row, &S] {
        S = FPresets->Places().at(row).Name;
    });
    FPresets->Rename(row, S);
}

int TPelmorForm::SelectedPresetRow() const
{
    QTreeWidgetItem* item = FUi->ListView1->selectedItems().value(0);
    return presetOf(item) != nullptr ? FUi->ListView1->indexOfTopLevelItem(item) : -1;
}

void TPelmorForm::MenuDetailsClick()
{
    TPresetItem* item = presetOf(FUi->ListView1->selectedItems().value(0));
    if (item == nullptr || item->text(1).isEmpty() || item->text(2).isEmpty()) {
        return;
    }
    const TCurrentPlaceRec place = FPresets->Places().at(FUi->ListView1->indexOfTopLevelItem(item));
    if (FUi->CheckBox1->isChecked()) {
        const auto closeLater = FWaits.CloseWhenDone();
        if (!MapGotoHere(place.Longitude, place.Latitude)) {
            return; // the map is not up yet: the user was told, the fields stay
        }
    }
    ShowPreset(place);
}

void TPelmorForm::ShowPreset(const TCurrentPlaceRec& preset)
{
    TPlaceDetailsRec details;
    for (const auto& [presetField, detail] : presetDetails) {
        details.*detail = preset.*presetField;
    }
    FPlace->SetWhole(preset.Longitude, preset.Latitude, details);
}
