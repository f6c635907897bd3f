#include "ui_PelmorForm.h"

#include "app/ErrorBox.h"
#include "app/PelmorUnit.h"
#include "common/ErrorLog.h"
#include "common/Messages.h"
#include "common/TextRules.h"
#include "location/Place.h"
#include "location/PlaceCheck.h"
#include "map/WebBrowser.h"
#include "settings/PresetStore.h"

#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include <functional>

namespace {
// A row of the preset list; it owns its preset.
class TPresetItem : public QTreeWidgetItem
{
public:
    explicit TPresetItem(const TCurrentPlaceRec& place)
        : QTreeWidgetItem(UserType)
        , Place(place)
    {
        setFlags(flags() | Qt::ItemIsEditable);
        ShowPlace();
    }

    // The caption and the four sub-items are copies of the record's fields.
    void ShowPlace()
    {
        setText(0, Place.Name);
        ShowSubItems();
    }

    void ShowSubItems()
    {
        setText(1, Place.Longitude);
        setText(2, Place.Latitude);
        setText(3, Place.AreaName);
        setText(4, Place.Amplification);
        for (int column = 1; column <= 4; ++column) {
            setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
        }
    }

    TCurrentPlaceRec Place;
};

TPresetItem* presetOf(QTreeWidgetItem* item)
{
    return item != nullptr && item->type() == QTreeWidgetItem::UserType ? static_cast<TPresetItem*>(item) : nullptr;
}

// Everything but the name, from the place shown: what adding and overwriting a preset take.
void readPlaceFields(const TPlace& shown, TCurrentPlaceRec& place)
{
    const TPlaceDetailsRec details = shown.Details();
    place.Longitude = shown.Text(TPlaceField::pfLongitude);
    place.Latitude = shown.Text(TPlaceField::pfLatitude);
    place.Address = details.Address;
    place.Prefname = details.Pref;
    place.CityName = details.City;
    place.AreaName = details.AreaName;
    place.AreaCode = details.AreaCode;
    place.Amplification = details.Amplification;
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

// The presets file in a folder.
QString presetsIn(const QString& folder)
{
    return folder + QDir::separator() + QStringLiteral("CurrentPlace.ini");
}

QList<TCurrentPlaceRec> presetsOf(const QTreeWidget& list)
{
    QList<TCurrentPlaceRec> places;
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        if (const TPresetItem* item = presetOf(list.topLevelItem(i))) {
            places.append(item->Place);
        }
    }
    return places;
}

// A change to the presets is refused when their file could not be read at the start: it would
// be lost at the end, or replace the presets the file holds.
void checkChangeable(const TPlaceIni* ini)
{
    if (ini != nullptr) {
        ini->CheckChangeable();
    }
}

// Every change is written at once, so that no preset is lost when the program does not end
// normally. A failed write leaves the list as it is; the save at the end tries again.
void saveChange(TPlaceIni* ini, const QTreeWidget& list)
{
    if (ini != nullptr) {
        WriteCurrentPlaces(*ini, presetsOf(list));
        ini->UpdateFile();
    }
}
} // namespace

void TPelmorForm::ConnectPresetHandlers()
{
    QTreeWidget* list = FUi->ListView1;
    list->setItemDelegate(new TNameEditDelegate(list, [this](QTreeWidgetItem* item, QString& S) {
        Guarded([this, item, &S] {
            ListView1Edited(item, S);
        });
    }));
    const auto bind = [this](QAction* action, void (TPelmorForm::*handler)()) {
        connect(action, &QAction::triggered, this, [this, handler] {
            Guarded([this, handler] {
                (this->*handler)();
            });
        });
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
    // A file that is there but cannot be read gets a store that refuses every change, so that
    // neither a change nor the save at the end replaces the user's presets with what is shown.
    PlaceIni.reset();
    const TPresetFileRec file = FindPresetFile(presetsIn(FSettings.FilesFolder), presetsIn(FSettings.ProgramFolder));
    try {
        PlaceIni = std::make_unique<TPlaceIni>(file.Path);
    } catch (const EPelmorError&) {
        PlaceIni = std::make_unique<TPlaceIni>(TPlaceIni::Unreadable(file.Path));
        throw;
    }
    for (const TCurrentPlaceRec& place : ReadCurrentPlaces(*PlaceIni)) {
        FUi->ListView1->addTopLevelItem(new TPresetItem(place));
    }
    if (!file.CopyFailure.isEmpty()) {
        throw EPelmorError(file.CopyFailure);
    }
    if (!file.CopiedFrom.isEmpty()) {
        // Said once: from now on the copy is there and is what is read.
        ShowMessage(
            QStringLiteral("プログラムのフォルダーにあったプリセット (%1) を、このツールがファイルを置くフォルダーに"
                           "写しました (%2)。これからはこちらに保存し、こちらから読み込みます。")
                .arg(QDir::toNativeSeparators(file.CopiedFrom), QDir::toNativeSeparators(file.Path)));
    }
}

void TPelmorForm::SaveCurrentPlaces()
{
    QTreeWidget* list = FUi->ListView1;
    const std::unique_ptr<TPlaceIni> ini = std::move(PlaceIni);
    const QList<TCurrentPlaceRec> places = presetsOf(*list);
    list->clear();
    // Nothing to keep when there is neither a file nor a preset; an unreadable file was told
    // about at the start and stays as it is.
    if (!ini || ini->IsUnreadable() || (places.isEmpty() && !ini->FileExists())) {
        return;
    }
    WriteCurrentPlaces(*ini, places);
    ini->UpdateFile();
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
    checkChangeable(PlaceIni.get());
    CheckPresetPlace();
    TCurrentPlaceRec place;
    place.Name = QStringLiteral("名無し");
    readPlaceFields(*FPlace, place);
    FUi->ListView1->addTopLevelItem(new TPresetItem(place));
    saveChange(PlaceIni.get(), *FUi->ListView1);
}

void TPelmorForm::MenuOverwriteClick()
{
    TPresetItem* item = presetOf(FUi->ListView1->selectedItems().value(0));
    if (item == nullptr || FUi->LongitudeBox->text().isEmpty() || FUi->LatitudeBox->text().isEmpty()) {
        return;
    }
    checkChangeable(PlaceIni.get());
    CheckPresetPlace();
    readPlaceFields(*FPlace, item->Place);
    item->ShowSubItems();
    saveChange(PlaceIni.get(), *FUi->ListView1);
}

void TPelmorForm::MenuDeleteClick()
{
    QTreeWidgetItem* item = FUi->ListView1->selectedItems().value(0);
    if (item == nullptr) {
        return;
    }
    checkChangeable(PlaceIni.get());
    delete item;
    saveChange(PlaceIni.get(), *FUi->ListView1);
}

void TPelmorForm::MenuEditClick()
{
    QTreeWidgetItem* item = FUi->ListView1->selectedItems().value(0);
    if (item == nullptr) {
        return;
    }
    checkChangeable(PlaceIni.get());
    QTreeWidget* list = FUi->ListView1;
    if (list->editTriggers() == QAbstractItemView::NoEditTriggers) {
        list->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    }
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    list->editItem(item, 0);
}

void TPelmorForm::ListView1Edited(QTreeWidgetItem* item, QString& S)
{
    TPresetItem* preset = presetOf(item);
    if (preset == nullptr || S.isEmpty()) {
        return;
    }
    checkChangeable(PlaceIni.get());
    // A pasted line break is kept by the file as a space: the list shows the name as it will be
    // read at the next start.
    S = TrimText(PresetLine(S));
    preset->Place.Name = S;
    saveChange(PlaceIni.get(), *FUi->ListView1);
}

void TPelmorForm::MenuDetailsClick()
{
    const TPresetItem* item = presetOf(FUi->ListView1->selectedItems().value(0));
    if (item == nullptr || item->text(1).isEmpty() || item->text(2).isEmpty()) {
        return;
    }
    const TCurrentPlaceRec place = item->Place;
    if (FUi->CheckBox1->isChecked()) {
        const auto closeLater = qScopeGuard([this] { CloseIfRequested(); });
        if (!MapGotoHere(place.Longitude, place.Latitude)) {
            return; // the map is not up yet: the user was told, the fields stay
        }
    }
    ShowPreset(place);
}

void TPelmorForm::ShowPreset(const TCurrentPlaceRec& preset)
{
    TPlaceDetailsRec details;
    details.Address = preset.Address;
    details.Pref = preset.Prefname;
    details.City = preset.CityName;
    details.AreaName = preset.AreaName;
    details.AreaCode = preset.AreaCode;
    details.Amplification = preset.Amplification;
    FPlace->SetWhole(preset.Longitude, preset.Latitude, details);
}
