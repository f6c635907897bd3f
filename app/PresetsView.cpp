// The preset list as the form shows it: a view of the presets (settings/PresetList) and its
// context menu.
#include "app/PresetsView.h"

#include "ui_PelmorForm.h"

#include "app/FormWaits.h"
#include "app/Guarded.h"
#include "common/Messages.h"
#include "location/Place.h"
#include "location/PlaceCheck.h"
#include "settings/PresetList.h"
#include "settings/PresetStore.h"

#include <QHeaderView>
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

struct TColumnRec
{
    int Width;
    Qt::Alignment Alignment;
};
constexpr TColumnRec listColumns[] = {
    {50, Qt::AlignLeft},
    {72, Qt::AlignRight},
    {72, Qt::AlignRight},
    {50, Qt::AlignRight},
    {50, Qt::AlignRight},
};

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

TPresetsView::TPresetsView(QWidget& form,
                           Ui::PelmorForm& ui,
                           TPlace& place,
                           TFormWaits& waits,
                           std::function<bool(const QString& longitude, const QString& latitude)> mapGoto)
    : FUi(ui)
    , FPlace(place)
    , FWaits(waits)
    , FMapGoto(std::move(mapGoto))
    , FPresets(std::make_unique<TPresetList>())
{
    MakeMenu(form);
    QTreeWidget* list = FUi.ListView1;
    list->setItemDelegate(new TNameEditDelegate(list, GuardedSlot(std::bind_front(&TPresetsView::Edited, this))));
    const auto bind = [this, &form](QAction* action, void (TPresetsView::*handler)()) {
        ConnectGuarded(action, &QAction::triggered, &form, std::bind_front(handler, this));
    };
    bind(FUi.menuAdd, &TPresetsView::Add);
    bind(FUi.MenuOverwrite, &TPresetsView::Overwrite);
    bind(FUi.MenuDelete, &TPresetsView::Delete);
    bind(FUi.MenuEdit, &TPresetsView::Edit);
    bind(FUi.MenuDetails, &TPresetsView::ShowDetails);

    // The items that work on a row are offered only while a row is selected.
    const auto offerRowItems = [this] {
        const bool selected = !FUi.ListView1->selectedItems().isEmpty();
        for (QAction* action : {FUi.MenuOverwrite, FUi.MenuDelete, FUi.MenuEdit, FUi.MenuDetails}) {
            action->setEnabled(selected);
        }
    };
    QObject::connect(list, &QTreeWidget::itemSelectionChanged, &form, offerRowItems);
    QObject::connect(FPopupMenu1, &QMenu::aboutToShow, &form, offerRowItems);
    offerRowItems();

    // Adding needs four fields; while one is empty the item is greyed like the others, and its
    // tooltip says which are missing (offline the amplification factor always is).
    FPopupMenu1->setToolTipsVisible(true);
    const auto offerAddItem = [this] {
        const QString missing = MissingForPreset(FUi);
        FUi.menuAdd->setEnabled(missing.isEmpty());
        FUi.menuAdd->setToolTip(missing.isEmpty() ? QString() : missing + QStringLiteral("が空のため追加できません。"));
    };
    for (QLineEdit* box : {FUi.LongitudeBox, FUi.LatitudeBox, FUi.AreaCodeBox, FUi.AmplificationBox}) {
        QObject::connect(box, &QLineEdit::textChanged, &form, offerAddItem);
    }
    offerAddItem();
}

TPresetsView::~TPresetsView() = default;

void TPresetsView::MakeMenu(QWidget& form)
{
    // The context menu of the list, with its items in their designed order.
    FPopupMenu1 = new QMenu(&form);
    FPopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // The designer's separators carry the caption "-"; a separator with a text is drawn as a
    // titled section, so the text goes.
    for (QAction* separator : {FUi.N2, FUi.N1}) {
        separator->setSeparator(true);
        separator->setText(QString());
    }
    FPopupMenu1->addActions(
        {FUi.menuAdd, FUi.MenuOverwrite, FUi.N2, FUi.MenuDelete, FUi.MenuEdit, FUi.N1, FUi.MenuDetails});
    QHeaderView* header = FUi.ListView1->header();
    header->setSectionResizeMode(QHeaderView::Interactive);
    for (int i = 0; i < int(std::size(listColumns)); ++i) {
        header->resizeSection(i, listColumns[i].Width);
        FUi.ListView1->headerItem()->setTextAlignment(i, listColumns[i].Alignment | Qt::AlignVCenter);
    }
    QObject::connect(FUi.ListView1, &QWidget::customContextMenuRequested, &form, [this](const QPoint& pos) {
        FPopupMenu1->popup(FUi.ListView1->viewport()->mapToGlobal(pos));
    });
}

void TPresetsView::Load(const QString& filesFolder, const QString& programFolder)
{
    const auto showLoaded = qScopeGuard([this] {
        for (const TCurrentPlaceRec& place : FPresets->Places()) {
            FUi.ListView1->addTopLevelItem(new TPresetItem(place));
        }
    });
    const QString copied = FPresets->Load(filesFolder, programFolder);
    if (!copied.isEmpty()) {
        ShowMessage(copied); // said once: from now on the copy is there and is what is read
    }
}

void TPresetsView::Close()
{
    FUi.ListView1->clear();
    FPresets->Close();
}

void TPresetsView::CheckPlace() const
{
    // A preset keeps a place as one: details of another point would later be shown as its own.
    const QString stale = StaleDetailsNote(FPlace.StaleDetails(), FPlace.Point());
    if (!stale.isEmpty()) {
        throw EPelmorError(stale
                           + QStringLiteral("\nこのままではプリセットに保存できません。「詳細取得」で求め直すか、"
                                            "詳細を入力し直してください。"));
    }
}

void TPresetsView::Add()
{
    if (!MissingForPreset(FUi).isEmpty()) {
        return;
    }
    FPresets->CheckChangeable();
    CheckPlace();
    // The list shows what the presets hold even when writing them failed.
    const auto showAdded = qScopeGuard([this] {
        if (FPresets->Count() > FUi.ListView1->topLevelItemCount()) {
            FUi.ListView1->addTopLevelItem(new TPresetItem(FPresets->Places().constLast()));
        }
    });
    FPresets->AddUnnamed(placeFields(FPlace));
}

void TPresetsView::Overwrite()
{
    const int row = SelectedRow();
    if (row < 0 || FUi.LongitudeBox->text().isEmpty() || FUi.LatitudeBox->text().isEmpty()) {
        return;
    }
    FPresets->CheckChangeable();
    CheckPlace();
    const auto showOverwritten = qScopeGuard([this, row] {
        presetOf(FUi.ListView1->topLevelItem(row))->ShowSubItems(FPresets->Places().at(row));
    });
    FPresets->Overwrite(row, placeFields(FPlace));
}

void TPresetsView::Delete()
{
    const int row = SelectedRow();
    if (row < 0) {
        return;
    }
    FPresets->CheckChangeable();
    const auto showDeleted = qScopeGuard([this, row] {
        if (FPresets->Count() < FUi.ListView1->topLevelItemCount()) {
            delete FUi.ListView1->topLevelItem(row);
        }
    });
    FPresets->Delete(row);
}

void TPresetsView::Edit()
{
    QTreeWidgetItem* item = FUi.ListView1->selectedItems().value(0);
    if (item == nullptr) {
        return;
    }
    FPresets->CheckChangeable();
    QTreeWidget* list = FUi.ListView1;
    if (list->editTriggers() == QAbstractItemView::NoEditTriggers) {
        list->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    }
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    list->editItem(item, 0);
}

void TPresetsView::Edited(QTreeWidgetItem* item, QString& S)
{
    const int row = presetOf(item) != nullptr ? FUi.ListView1->indexOfTopLevelItem(item) : -1;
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

int TPresetsView::SelectedRow() const
{
    QTreeWidgetItem* item = FUi.ListView1->selectedItems().value(0);
    return presetOf(item) != nullptr ? FUi.ListView1->indexOfTopLevelItem(item) : -1;
}

void TPresetsView::ShowDetails()
{
    TPresetItem* item = presetOf(FUi.ListView1->selectedItems().value(0));
    if (item == nullptr || item->text(1).isEmpty() || item->text(2).isEmpty()) {
        return;
    }
    const TCurrentPlaceRec place = FPresets->Places().at(FUi.ListView1->indexOfTopLevelItem(item));
    if (FUi.CheckBox1->isChecked()) {
        const auto closeLater = FWaits.CloseWhenDone();
        if (!FMapGoto(place.Longitude, place.Latitude)) {
            return; // the map is not up yet: the user was told, the fields stay
        }
    }
    Show(place);
}

void TPresetsView::Show(const TCurrentPlaceRec& preset)
{
    TPlaceDetailsRec details;
    for (const auto& [presetField, detail] : presetDetails) {
        details.*detail = preset.*presetField;
    }
    FPlace.SetWhole(preset.Longitude, preset.Latitude, details);
}
