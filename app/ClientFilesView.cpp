// Which Setting.xml of each edition the form works on: found at every show (settings/ClientFiles),
// chosen by the user when several are found or by hand from the check box's context menu, and set
// in use so that the read at start, the markers, the watch and the update all take the same file.
#include "app/ClientFilesView.h"

#include "ui_PelmorForm.h"

#include "app/ErrorBox.h"
#include "app/Guarded.h"
#include "bridge/AutomationClasses.h"
#include "common/Messages.h"
#include "location/AreaCodeClass.h"
#include "settings/ClientPlace.h"
#include "settings/SignalNowSetting.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

namespace {
// The slot of an edition in FClientFiles, FClientFileAsked and FClientFileMenus: 0 for apExpress,
// 1 for anything else. The three arrays have two elements each and must keep this same order.
int indexOf(TAppType appType)
{
    return appType == apExpress ? 0 : 1;
}

// The order here is the order in which Resolve settles the editions and, if need be, asks about
// them: Express first.
constexpr TAppType editions[] = {apExpress, apProfessional};

// For display only. The paths kept in the records and set in use stay in Qt's form with "/", so a
// result of this must not be stored or compared with them.
QString shownPath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString howToChoose()
{
    return QStringLiteral("ファイルの場所が分かっているときは、各版のチェックボックスを右クリックして"
                          "「設定ファイルを選ぶ…」から選べます。選んだファイルは次回からも使います。");
}
} // namespace

TClientFilesView::TClientFilesView(QWidget& form,
                                   Ui::PelmorForm& ui,
                                   QString filesFolder,
                                   const TAreaCode& areas,
                                   std::function<void()> shown,
                                   std::function<void()> changed)
    : FForm(form)
    , FUi(ui)
    , FFilesFolder(std::move(filesFolder))
    , FAreas(areas)
    , FShown(std::move(shown))
    , FChanged(std::move(changed))
{
    // Must come before the loop, which adds one action per edition to FFirstRunMenu.
    MakeFirstRunLine();
    for (const TAppType appType : editions) {
        QCheckBox* box = appType == apExpress ? FUi.ExpressCheckBox : FUi.ProfessionalCheckBox;
        // The form is the parent and so deletes the menu; the pointer kept in FClientFileMenus
        // does not own it.
        auto* menu = new QMenu(&FForm);
        menu->setObjectName(EditionName(appType) + QStringLiteral("FileMenu"));
        QAction* choose = menu->addAction(QStringLiteral("設定ファイルを選ぶ…"));
        choose->setObjectName(QStringLiteral("ChooseFileAction"));
        QAction* forget = menu->addAction(QStringLiteral("選んだファイルを使うのをやめる"));
        forget->setObjectName(QStringLiteral("ForgetFileAction"));
        ConnectGuarded(choose, &QAction::triggered, &FForm, [this, appType] {
            Choose(appType);
        });
        ConnectGuarded(forget, &QAction::triggered, &FForm, [this, appType] {
            Forget(appType);
        });
        FClientFileMenus[indexOf(appType)] = menu;
        QAction* firstRunChoice =
            FFirstRunMenu != nullptr
                ? FFirstRunMenu->addAction(QStringLiteral("%1 のファイルを選ぶ…").arg(EditionName(appType)))
                : nullptr;
        if (firstRunChoice != nullptr) {
            firstRunChoice->setObjectName(EditionName(appType) + QStringLiteral("ChooseAction"));
            ConnectGuarded(firstRunChoice, &QAction::triggered, &FForm, [this, appType] {
                Choose(appType);
            });
        }
        box->setContextMenuPolicy(Qt::CustomContextMenu);
        // The lambda captures this, but the connection lasts as long as the box and the form do,
        // so this object has to be there for as long as the form can still deliver the signal.
        QObject::connect(
            box, &QWidget::customContextMenuRequested, &FForm, [this, box, menu, forget, appType](const QPoint& pos) {
                // Set at each opening, because Chosen changes with Resolve, Use and Forget: there
                // is something to forget only while the file in use is one the user chose.
                forget->setEnabled(FClientFiles[indexOf(appType)].Chosen);
                menu->popup(box->mapToGlobal(pos));
            });
    }
    // Not of the design: scripts see no such components.
    KeepOutOfComponents({FClientFileMenus[0], FClientFileMenus[1], FFirstRunLine, FFirstRunMenu});
}

TClientFilesView::~TClientFilesView() = default;

// True from a Resolve that found several files until Use turns the record into cfFound. A
// cancelled question leaves it true.
bool TClientFilesView::Undecided(TAppType appType) const
{
    return FClientFiles[indexOf(appType)].State == TClientFileState::cfSeveral;
}

bool TClientFilesView::NoneToWrite() const
{
    // An edition with several files counts as one that can be written, since Chosen can still ask
    // which to take. With several for Express and nothing for Professional, the first test already
    // makes the result false, and the disk is not looked at.
    return !Undecided(apExpress) && !Undecided(apProfessional) && !QFileInfo::exists(GetSettingFilePath(apExpress))
           && !QFileInfo::exists(GetSettingFilePath(apProfessional));
}

void TClientFilesView::Release()
{
    // Before a Resolve has run to its end nothing is cleared. Afterwards an empty path for each
    // edition takes back what Resolve or Use had set.
    if (FClientFilesResolved) {
        SetSettingFileInUse(apExpress, QString());
        SetSettingFileInUse(apProfessional, QString());
    }
}

void TClientFilesView::MakeFirstRunLine()
{
    // In the free strip above the edition box, left of where the update's note stands; it is
    // shown only while no file is in use, when there is nothing to write and so no note.
    FFirstRunLine = new QLabel(&FForm);
    FFirstRunLine->setObjectName(QStringLiteral("FirstRunLine"));
    FFirstRunLine->setGeometry(376, 51, 323, 15);
    FFirstRunLine->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The program's own words only: no text from outside goes into this rich text.
    FFirstRunLine->setTextFormat(Qt::RichText);
    FFirstRunLine->setText(QStringLiteral("設定ファイルが見つかりません。<a href=\"#choose\">設定ファイルを選ぶ…</a>"));
    // Out of the round of Tab, which keeps its designed stops: from the keyboard the same choice
    // is the check boxes' context menu (the menu key), as the tooltip says.
    FFirstRunLine->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    FFirstRunLine->setFocusPolicy(Qt::NoFocus);
    // With this off a click emits linkActivated instead of opening the address, so "#choose"
    // serves only as a trigger for the menu below.
    FFirstRunLine->setOpenExternalLinks(false);
    FFirstRunLine->setToolTip(howToChoose());
    FFirstRunLine->setAccessibleName(QStringLiteral("設定ファイルが見つかりません。設定ファイルを選ぶ…"));
    FFirstRunLine->setAccessibleDescription(howToChoose());
    // Hidden until Show finds, after a Resolve, that both editions are cfNotFound.
    FFirstRunLine->hide();
    FFirstRunMenu = new QMenu(&FForm);
    FFirstRunMenu->setObjectName(QStringLiteral("FirstRunMenu"));
    QObject::connect(FFirstRunLine, &QLabel::linkActivated, &FForm, [this] {
        // The menu opens at the lower left corner of the line: with its height of 15 that is the
        // point (0, 15) of the label, turned into screen coordinates.
        FFirstRunMenu->popup(FFirstRunLine->mapToGlobal(QPoint(0, FFirstRunLine->height())));
    });
}

bool TClientFilesView::Has(TAppType appType) const
{
    const TClientFileRec& file = FClientFiles[indexOf(appType)];
    // The disk is asked again each time, so a file deleted after it was found loses its tick at
    // the next Show, although the record still says cfFound.
    return file.State == TClientFileState::cfFound && QFileInfo(file.Path).isFile();
}

// One search serves both editions. Each record is replaced whole, so whatever an earlier Resolve
// or Use put there is lost unless the search or the remembered choices yield it again.
void TClientFilesView::Resolve()
{
    const TClientFileSearchRec search = FindClientFiles();
    TClientFileChoices choices(FFilesFolder);
    for (const TAppType appType : editions) {
        TClientFileRec file = ResolveClientFile(appType, search, choices);
        FClientFiles[indexOf(appType)] = file;
        if (file.DroppedChoice) {
            ShowMessage(QStringLiteral("前に選んだ %1 の設定ファイル \"%2\" が見つからないため、"
                                       "このファイルを使うのをやめました。")
                            .arg(EditionName(appType), shownPath(*file.DroppedChoice))
                        + (file.State == TClientFileState::cfFound
                               ? QStringLiteral("\n\n代わりに \"%1\" を使います。").arg(shownPath(file.Path))
                               : QString()));
        }
        if (file.State == TClientFileState::cfSeveral && !FClientFileAsked[indexOf(appType)]) {
            // Set before the question, not after the answer: a cancelled question is not repeated
            // at the next Resolve, nor by one that runs while the dialog is open. Only Forget
            // clears it; Chosen asks regardless of it.
            FClientFileAsked[indexOf(appType)] = true;
            if (const std::optional<QString> chosen = AskWhich(appType, file.Candidates)) {
                Use(appType, *chosen, true);
                // Use has already set the chosen path. The local file is a copy from before that
                // and still says cfSeveral, so going on to the line below would set an empty path
                // and undo the choice.
                continue;
            }
        }
        // An empty path is set on purpose when nothing or several were found, so that a file from
        // an earlier Resolve does not stay in use.
        SetSettingFileInUse(appType, file.State == TClientFileState::cfFound ? file.Path : QString());
    }
    FClientFilesResolved = true;
}

// The record and the path in use change together, before the choice is saved, so a failure to save
// costs only the memory of it for the next run.
void TClientFilesView::Use(TAppType appType, const QString& path, bool chosen)
{
    TClientFileRec& file = FClientFiles[indexOf(appType)];
    file.State = TClientFileState::cfFound;
    file.Path = path;
    file.Chosen = chosen;
    // path must not refer to an element of this list, as it is still needed after the list is
    // emptied. AskWhich returns a copy for that reason.
    file.Candidates.clear();
    SetSettingFileInUse(appType, path);
    if (!chosen) {
        return;
    }
    try {
        TClientFileChoices(FFilesFolder).Remember(appType, path);
    } catch (const EPelmorError& e) {
        // Used in this run all the same.
        ShowMessage(e.Message());
    }
}

std::optional<QString> TClientFilesView::AskWhich(TAppType appType, const QStringList& candidates) const
{
    QStringList items;
    for (const QString& path : candidates) {
        const std::optional<TClientPlaceRec> place = ReadClientPlaceAt(appType, path);
        // Stands when the place cannot be read from the file. Such a candidate is listed all the
        // same and can be chosen.
        QString where = QStringLiteral("現在の場所を読めません");
        if (place) {
            const QString area =
                place->AreaCode.isEmpty()
                    ? QStringLiteral("エリアコードなし")
                    : QStringLiteral("%1（%2）")
                          .arg(FAreas.AreaNameOfCode(place->AreaCode).value_or(QString()), place->AreaCode);
            where = QStringLiteral("経度 %1、緯度 %2、%3").arg(place->LongitudeText, place->LatitudeText, area);
        }
        // One item is added per candidate, whatever could be read, so items and candidates have
        // the same indexes. The path is part of the text, which keeps two files with the same
        // place apart.
        items.append(QStringLiteral("%1 — %2").arg(shownPath(path), where));
    }
    QInputDialog dialog(&FForm);
    dialog.setObjectName(QStringLiteral("ClientFileQuestion"));
    dialog.setWindowTitle(ApplicationTitle());
    dialog.setLabelText(QStringLiteral("%1 の設定ファイルが %2 個見つかりました。使うファイルを選んでください"
                                       "（各ファイルの現在の場所を並べています）。\n"
                                       "選んだファイルは次回からも使います。")
                            .arg(EditionName(appType))
                            .arg(candidates.size()));
    dialog.setOption(QInputDialog::UseListViewForComboBoxItems);
    dialog.setComboBoxItems(items);
    dialog.setOkButtonText(QStringLiteral("このファイルを使う"));
    dialog.setCancelButtonText(QStringLiteral("選ばない"));
    // After setWindowTitle, because the width is measured from the title.
    FitToCaption(dialog);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    // The dialog gives back the text of the item, not its number. If the text is that of items[1],
    // the result is candidates[1]; a text not in the list counts as no choice.
    const qsizetype index = items.indexOf(dialog.textValue());
    return index < 0 ? std::nullopt : std::optional<QString>(candidates.at(index));
}

void TClientFilesView::Choose(TAppType appType)
{
    const TClientFileRec& now = FClientFiles[indexOf(appType)];
    // The dialog starts beside the file in use, else beside the first of several candidates, else
    // in the home folder.
    QString folder = QDir::homePath();
    if (now.State == TClientFileState::cfFound) {
        folder = QFileInfo(now.Path).absolutePath();
    } else if (!now.Candidates.isEmpty()) {
        folder = QFileInfo(now.Candidates.first()).absolutePath();
    }
    // Qt's own dialog: the same on every desktop, and one a test can drive.
    QFileDialog dialog(
        &FForm,
        QStringLiteral("%1 の設定ファイル（Setting.xml）を選ぶ").arg(EditionName(appType)),
        folder,
        QStringLiteral("SignalNow の設定ファイル (Setting.xml);;XML ファイル (*.xml);;すべてのファイル (*)"));
    dialog.setObjectName(QStringLiteral("ClientFileDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    const QString path = QDir::cleanPath(dialog.selectedFiles().first());
    // A file that is not the client's is refused before anything is kept or written.
    CheckClientFile(appType, path);
    // The order matters: Use updates the record, Show draws the boxes and the line from it, and
    // FChanged runs last, when the new file is already in use.
    Use(appType, path, true);
    Show();
    FChanged();
}

void TClientFilesView::Forget(TAppType appType)
{
    // Before Resolve, which reads the remembered choices from the same folder and would otherwise
    // meet this one again.
    TClientFileChoices(FFilesFolder).Forget(appType);
    FClientFiles[indexOf(appType)].Chosen = false;
    // Only this edition's question is opened again. Resolve goes through both, but the other one,
    // if it was already asked about, is not asked about a second time.
    FClientFileAsked[indexOf(appType)] = false;
    // Found again as at the start; several found are asked about at once.
    Resolve();
    Show();
    FChanged();
}

void TClientFilesView::Show()
{
    for (const TAppType appType : editions) {
        QCheckBox* box = appType == apExpress ? FUi.ExpressCheckBox : FUi.ProfessionalCheckBox;
        box->setChecked(Has(appType));
    }
    // A first start, the client not found: the line says what to do until a file is in use.
    const bool noneFound =
        std::all_of(std::begin(FClientFiles), std::end(FClientFiles), [](const TClientFileRec& file) {
            return file.State == TClientFileState::cfNotFound;
        });
    // Several files for even one edition keep the line hidden, since cfSeveral is not cfNotFound.
    // Before the first Resolve has ended the records say nothing yet, so it stays hidden then too.
    FFirstRunLine->setVisible(FClientFilesResolved && noneFound);
    // The tooltips: the file of each edition, and whether the edition runs (asked when shown).
    FShown();
}

QString TClientFilesView::ToolTip(TAppType appType) const
{
    // No text rather than "not found" while no search has been completed.
    if (!FClientFilesResolved) {
        return QString();
    }
    const TClientFileRec& file = FClientFiles[indexOf(appType)];
    switch (file.State) {
    case TClientFileState::cfFound:
        return QStringLiteral("設定ファイル: %1%2\n右クリックで別のファイルを選べます。")
            .arg(shownPath(file.Path), file.Chosen ? QStringLiteral("（選んだファイル）") : QString());
    case TClientFileState::cfSeveral:
        return QStringLiteral("設定ファイルが %1 個見つかりました。右クリックして、使うファイルを選んでください。")
            .arg(file.Candidates.size());
    case TClientFileState::cfNotFound:
        break;
    }
    return QStringLiteral("設定ファイルが見つかりません。右クリックして、ファイルを選べます。");
}

// Asks in turn about each listed edition that is still undecided; editions with one file or none
// pass without a question, so true does not mean that a file exists.
bool TClientFilesView::Chosen(const QList<TAppType>& editionsToWrite)
{
    for (const TAppType appType : editionsToWrite) {
        TClientFileRec& file = FClientFiles[indexOf(appType)];
        if (file.State != TClientFileState::cfSeveral) {
            continue;
        }
        // Never one of several on a guess.
        const std::optional<QString> chosen = AskWhich(appType, file.Candidates);
        // Answers given before this one stand: if Express was chosen and the question for
        // Professional is cancelled, the result is false, but the Express file is in use and
        // remembered.
        if (!chosen) {
            return false;
        }
        Use(appType, *chosen, true);
        Show();
    }
    return true;
}

void TClientFilesView::ShowNotFound()
{
    // Searched anew only for the places and problems to list. The records and the files in use are
    // not touched by it.
    const TClientFileSearchRec search = FindClientFiles();
    QString text = QStringLiteral("SignalNow の設定ファイル（SignalNowExpress\\Setting.xml、"
                                  "SignalNowProfessional\\Setting.xml）が見つかりません。次の場所を探しました。\n");
    for (const QString& place : search.Looked) {
        text += QStringLiteral("\n・") + place;
    }
    if (!search.Problems.isEmpty()) {
        text += QStringLiteral("\n\n探せなかったところがあります。\n");
        for (const QString& problem : search.Problems) {
            text += QStringLiteral("\n・") + problem;
        }
    }
    text += QStringLiteral("\n\n") + howToChoose();
    QMessageBox box(QMessageBox::Information, ApplicationTitle(), text, QMessageBox::Close, &FForm);
    box.setObjectName(QStringLiteral("ClientFilesNotFoundBox"));
    // Set explicitly because the text holds paths and problem messages, which must not be read as
    // markup.
    box.setTextFormat(Qt::PlainText);
    QPushButton* express = box.addButton(QStringLiteral("SignalNowExpress のファイルを選ぶ…"), QMessageBox::ActionRole);
    QPushButton* professional =
        box.addButton(QStringLiteral("SignalNowProfessional のファイルを選ぶ…"), QMessageBox::ActionRole);
    // Enter and Esc both close the box without choosing a file.
    box.setDefaultButton(QMessageBox::Close);
    box.setEscapeButton(QMessageBox::Close);
    box.button(QMessageBox::Close)->setText(QStringLiteral("閉じる"));
    FitToCaption(box);
    box.exec();
    // Looked at after exec has returned, so the file dialog opens when this box is already closed.
    // With Close neither branch is taken and nothing changes.
    if (box.clickedButton() == express) {
        Choose(apExpress);
    } else if (box.clickedButton() == professional) {
        Choose(apProfessional);
    }
}
