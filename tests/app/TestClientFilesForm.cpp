// Which Setting.xml the form works on, through the real form on fixture home folders: each Wine
// manager's layout ticked, read and written; several files of an edition asked about once and the
// answer remembered across a restart; a file chosen by hand from the check box's context menu and
// from the "not found" message; a chosen file that is gone, or that is not the client's.
#include "ui_PelmorForm.h"

#include "app/PelmorUnit.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextDocument>

#include "tests/TestSupport.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestHome.h"

namespace {
// A client's file holding a place in Osaka, another one in Sapporo.
QByteArray osakaFile()
{
    // Longitude comes first, then latitude. The tests compare the form's fields with these texts
    // character for character, so 135.5 must not become 135.50.
    return ClientSettingFile(QStringLiteral("135.5"), QStringLiteral("34.6"));
}

// Both values differ from Osaka's, so a test with two files can tell from the longitude field
// which one was read, and from the bytes which one was left alone.
QByteArray sapporoFile()
{
    return ClientSettingFile(QStringLiteral("141.35"), QStringLiteral("43.06"));
}

bool holds(const QString& path, const QString& lon, const QString& lat)
{
    const QByteArray bytes = ReadBytes(path);
    return bytes.contains(QStringLiteral("<lon>%1</lon>").arg(lon).toUtf8())
           && bytes.contains(QStringLiteral("<lat>%1</lat>").arg(lat).toUtf8());
}

// Answers the program's modal dialogs while a test runs, as a user would: a message box by the
// button whose caption holds ButtonText (else its default), the question which file to use by the
// item holding ItemText (else "選ばない"), the file dialog with FileToChoose (else cancelled).
class TDialogAnswers
{
public:
    // The three answers are read when a dialog is up, so a test sets them before the step that
    // opens it. They stay in force until changed, also for a second form started in the same test.
    QString ButtonText;
    QString ItemText;
    QString FileToChoose;
    QStringList Boxes;     // each message box's text
    QStringList Questions; // each question's label and items, one line each
    // Counted for cancelled dialogs too, so it tells how often one was opened and not how often a
    // file was taken.
    int FileDialogs = 0;

    // A modal dialog runs its own event loop inside the call that opened it, and the test's code
    // stands still meanwhile. The timer still fires in that loop, every 20 ms, and so can answer
    // the dialog and let the call return.
    TDialogAnswers()
        : FTimer(std::make_unique<QTimer>())
    {
        FTimer->setInterval(20);
        QObject::connect(FTimer.get(), &QTimer::timeout, [this] {
            Answer();
        });
        FTimer->start();
    }

private:
    // Handles one dialog per tick. With no modal widget the casts all give null and nothing
    // happens; a modal widget of some other kind is left open.
    void Answer()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            // Noted before the box is answered, so a test can check the text afterwards, whichever
            // button was pressed.
            Boxes.append(box->text());
            for (QAbstractButton* button : box->buttons()) {
                // Every text contains the empty string, so without the isEmpty check an unset
                // ButtonText would press the first button instead of the default one.
                if (!ButtonText.isEmpty() && button->text().contains(ButtonText)) {
                    button->click();
                    return;
                }
            }
            // A box without a default button is ended with the result Ok, as otherwise it would
            // stay open and hold up the test.
            box->defaultButton() != nullptr ? box->defaultButton()->click() : box->done(QMessageBox::Ok);
        } else if (auto* question = qobject_cast<QInputDialog*>(modal)) {
            // The label becomes the first line and the items follow, so two files found give at
            // least three lines in one entry, and the size of Questions counts questions, not
            // lines.
            QStringList lines{question->labelText()};
            lines.append(question->comboBoxItems());
            Questions.append(lines.join(u'\n'));
            // The first item holding ItemText wins, so the text has to be particular enough:
            // "bottles/SignalNow" fits the Bottles path but not the one under .wine.
            for (const QString& item : question->comboBoxItems()) {
                if (!ItemText.isEmpty() && item.contains(ItemText)) {
                    question->setTextValue(item);
                    question->accept();
                    return;
                }
            }
            // Reached with ItemText empty or matching no item: the question ends without a choice.
            question->reject();
        } else if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            ++FileDialogs;
            if (FileToChoose.isEmpty()) {
                files->reject();
                return;
            }
            files->selectFile(FileToChoose);
            // selectFile leaves the name box alone while it has the focus: typed there, as a user would.
            if (auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
                name->setText(FileToChoose);
            }
            // accept is protected in QFileDialog but public in QDialog, hence the cast. It is
            // virtual, so QFileDialog's own version still runs.
            static_cast<QDialog*>(files)->accept(); // QFileDialog::accept, which checks the file
        }
    }

    std::unique_ptr<QTimer> FTimer;
};
} // namespace

// Qt Test runs init and cleanup around each test function and each data row, so no home folder,
// remembered choice or recorded dialog passes from one to the next. Within one test they are
// shared by all the forms it starts, which is how a restart of the program is played.
class TestClientFilesForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void eachLayout_tickedReadWritten_data();
    void eachLayout_tickedReadWritten();
    void twoFiles_askedOnce_answerRememberedAcrossARestart();
    void twoFiles_notChosen_nothingTickedNothingWritten();
    void chosenByHand_fromTheContextMenu_thenGone();
    void notFound_saysWhereItLooked_offersTheChoice();
    void firstRun_lineSaysWhatToDo_goneOnceAFileIsChosen();
    void chosenFileNotTheClients_refused_nothingKept();

private:
    // Null when the window did not appear, so callers check the result before using it.
    std::unique_ptr<TPelmorForm> startForm() const;
    // The place to write, as typed; the Express file takes it as it is, Professional in the
    // Tokyo datum (139.7032048232, 35.6967763321).
    static void typePlace(TPelmorForm& form);
    static void openContextMenu(QCheckBox* box);

    std::unique_ptr<TTestHome> FHome;
    std::unique_ptr<QTemporaryDir> FDataFolder;
    std::unique_ptr<TDialogAnswers> FAnswers;
};

// Home and answers have to be there before a form starts: the form searches the home folder and
// may ask its question while it is starting.
void TestClientFilesForm::init()
{
    FHome = std::make_unique<TTestHome>();
    FDataFolder = std::make_unique<QTemporaryDir>();
    FAnswers = std::make_unique<TDialogAnswers>();
}

// The forms are locals of the tests and are gone by now, also after a failed check, which returns
// from the test function. The folders can then be removed with no form working on them.
void TestClientFilesForm::cleanup()
{
    FAnswers.reset();
    FDataFolder.reset();
    FHome.reset();
}

// Calling this again within a test stands for starting the program again: the home and the data
// folder with its Pelmor.ini are the same ones. A question or message raised by the start has been
// answered when this returns, so the tests count them right after the call.
std::unique_ptr<TPelmorForm> TestClientFilesForm::startForm() const
{
    auto form = std::make_unique<TPelmorForm>(QStringList{}, TestFormSettings(FDataFolder->path()));
    // What is looked at here is the form's side: the map stays away.
    form->HoldMapStart(true);
    form->show();
    // A null result instead of QVERIFY, which returns without a value and so cannot stand in a
    // function that returns a form.
    if (!QTest::qWaitForWindowExposed(form.get())) {
        return nullptr;
    }
    return form;
}

// The order matters: coordinates first, then the details that go with them. The area name ends up
// empty and the other four details filled.
void TestClientFilesForm::typePlace(TPelmorForm& form)
{
    Ui::PelmorForm* ui = form.ui();
    ui->LongitudeBox->setText(QStringLiteral("139.7"));
    ui->LatitudeBox->setText(QStringLiteral("35.7"));
    // Typed after the coordinates, each detail belongs to them (emptied first: a text set again
    // unchanged is no typing).
    const std::pair<QLineEdit*, QString> details[] = {{ui->AreaNameBox, QString()},
                                                      {ui->AreaCodeBox, QStringLiteral("351")},
                                                      {ui->AmplificationBox, QStringLiteral("1.23")},
                                                      {ui->PrefBox, QStringLiteral("Tokyo")},
                                                      {ui->CityBox, QStringLiteral("Chiyoda")}};
    for (const auto& [box, text] : details) {
        // If AreaNameBox is empty already, setting it to empty would emit no textChanged; going
        // through "x" makes it a change in any case.
        box->setText(QStringLiteral("x"));
        box->setText(text);
    }
}

// The event goes straight to the check box, so no real mouse or window manager is needed. The test
// carries on after this call, and therefore waits for the menu with QTRY_VERIFY before using it.
void TestClientFilesForm::openContextMenu(QCheckBox* box)
{
    const QPoint at = box->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, box->mapToGlobal(at));
    QApplication::sendEvent(box, &event);
}

// The roaming path is relative to the test home. With the second column true, an empty roaming
// folder is also made under .wine for the Windows user root, next to the prefix that does hold the
// files.
void TestClientFilesForm::eachLayout_tickedReadWritten_data()
{
    QTest::addColumn<QString>("roaming");
    QTest::addColumn<bool>("emptyWineRoaming");
    QTest::newRow("Bottles") << RoamingOf(QStringLiteral(".local/share/bottles/bottles/SignalNow")) << false;
    QTest::newRow("Bottles as a Flatpak")
        << RoamingOf(QStringLiteral(".var/app/com.usebottles.bottles/data/bottles/bottles/SignalNow")) << false;
    QTest::newRow("Lutris") << RoamingOf(QStringLiteral("Games/signalnow")) << false;
    QTest::newRow("winetricks") << RoamingOf(QStringLiteral(".local/share/wineprefixes/signalnow")) << false;
    QTest::newRow("PlayOnLinux") << RoamingOf(QStringLiteral(".PlayOnLinux/wineprefix/SignalNow")) << false;
    // The Windows user's name is part of the path, so this row shows that the search does not
    // depend on the default user name of RoamingOf.
    QTest::newRow("CrossOver, Windows user crossover")
        << RoamingOf(QStringLiteral(".cxoffice/SignalNow"), QStringLiteral("crossover")) << false;
    // Guards against a search that stops at the first roaming folder it meets: the one in .wine
    // exists but holds no file, and the Bottles one must still be found.
    QTest::newRow("~/.wine with an empty roaming folder, the files in a Bottles prefix")
        << RoamingOf(QStringLiteral(".local/share/bottles/bottles/SignalNow")) << true;
}

void TestClientFilesForm::eachLayout_tickedReadWritten()
{
    QFETCH(QString, roaming);
    QFETCH(bool, emptyWineRoaming);
    if (emptyWineRoaming) {
        // Made before the form starts, since the form ticks its boxes from what it finds at the
        // start.
        QVERIFY(QDir().mkpath(FHome->Path() + u'/' + RoamingOf(QStringLiteral(".wine"), QStringLiteral("root"))));
    }
    const QString express = FHome->Put(roaming, apExpress, osakaFile());
    const QString professional = FHome->Put(roaming, apProfessional, osakaFile());
    auto form = startForm();
    QVERIFY(form);
    Ui::PelmorForm* ui = form->ui();
    QVERIFY(ui->ExpressCheckBox->isChecked());
    QVERIFY(ui->ProfessionalCheckBox->isChecked());
    QVERIFY2(ui->ExpressCheckBox->toolTip().contains(QStringLiteral("設定ファイル: ") + express),
             qPrintable(ui->ExpressCheckBox->toolTip()));
    QVERIFY(ui->ProfessionalCheckBox->toolTip().contains(QStringLiteral("設定ファイル: ") + professional));
    // Read at the start: the fields hold the Express file's place.
    QCOMPARE(ui->LongitudeBox->text(), QStringLiteral("135.5"));
    QCOMPARE(ui->LatitudeBox->text(), QStringLiteral("34.6"));

    typePlace(*form);
    ui->BtnUpdateSetting->click();
    // A box here would have been closed by FAnswers unseen, so its text is printed on failure.
    // Success is told by the note on the form, checked below.
    QVERIFY2(FAnswers->Boxes.isEmpty(), qPrintable(FAnswers->Boxes.join(u'\n')));
    // The two editions expect different numbers for the one typed place, so files mixed up between
    // them, or a datum shift left out, would fail here.
    QVERIFY(holds(express, QStringLiteral("139.7"), QStringLiteral("35.7")));
    QVERIFY(holds(professional, QStringLiteral("139.7032048232"), QStringLiteral("35.6967763321")));
    QCOMPARE(ShownUpdateNote(*form), QStringLiteral("SignalNowExpress、SignalNowProfessional に書き込みました。"));
    if (emptyWineRoaming) {
        // The update must not have created a file in the empty folder either.
        QVERIFY(QDir(FHome->Path() + u'/' + RoamingOf(QStringLiteral(".wine"), QStringLiteral("root"))).isEmpty());
    }
}

void TestClientFilesForm::twoFiles_askedOnce_answerRememberedAcrossARestart()
{
    const QString wine = FHome->Put(RoamingOf(QStringLiteral(".wine")), apExpress, sapporoFile());
    const QString bottles =
        FHome->Put(RoamingOf(QStringLiteral(".local/share/bottles/bottles/SignalNow")), apExpress, osakaFile());
    // Set before the form is started, because the question comes up during the start; set later,
    // it would find the question already rejected.
    FAnswers->ItemText = QStringLiteral("bottles/SignalNow");
    {
        // The block ends this form's life before the next one starts, as leaving the program
        // would.
        auto form = startForm();
        QVERIFY(form);
        // Asked once, each file with the place it holds now.
        QCOMPARE(FAnswers->Questions.size(), 1);
        const QString question = FAnswers->Questions.first();
        QVERIFY2(question.contains(QStringLiteral("SignalNowExpress の設定ファイルが 2 個見つかりました。")),
                 qPrintable(question));
        QVERIFY(question.contains(wine + QStringLiteral(" — 経度 141.35、緯度 43.06")));
        QVERIFY(question.contains(bottles + QStringLiteral(" — 経度 135.5、緯度 34.6")));
        Ui::PelmorForm* ui = form->ui();
        QVERIFY(ui->ExpressCheckBox->isChecked());
        QVERIFY(!ui->ProfessionalCheckBox->isChecked());
        QVERIFY(ui->ExpressCheckBox->toolTip().contains(bottles + QStringLiteral("（選んだファイル）")));
        // 135.5 is the chosen file's longitude; 141.35 here would mean the file under .wine had
        // been read in spite of the answer.
        QCOMPARE(ui->LongitudeBox->text(), QStringLiteral("135.5"));
        typePlace(*form);
        ui->BtnUpdateSetting->click();
        QVERIFY(holds(bottles, QStringLiteral("139.7"), QStringLiteral("35.7")));
        // The file not chosen keeps its old place: the answer governs writing as well as reading.
        QVERIFY(holds(wine, QStringLiteral("141.35"), QStringLiteral("43.06")));
        // Shown again: not asked again.
        form->hide();
        form->show();
        QCOMPARE(FAnswers->Questions.size(), 1);
    }
    // The program started again: the answer holds, nothing is asked.
    FAnswers->ItemText.clear();
    auto again = startForm();
    QVERIFY(again);
    // FAnswers outlives both forms, so the count goes on from the first one. Still 1 means that
    // the restart asked nothing.
    QCOMPARE(FAnswers->Questions.size(), 1);
    QVERIFY(again->ui()->ExpressCheckBox->isChecked());
    QVERIFY(again->ui()->ExpressCheckBox->toolTip().contains(bottles));
    // This is the place the first form wrote, so the second one has read the remembered file anew;
    // its original longitude was 135.5.
    QCOMPARE(again->ui()->LongitudeBox->text(), QStringLiteral("139.7"));
    // Read back through a QSettings of its own, which shows the choice stored in the ini file
    // under the edition's name, as the full path.
    QCOMPARE(QSettings(FDataFolder->filePath(QStringLiteral("Pelmor.ini")), QSettings::IniFormat)
                 .value(QStringLiteral("SettingFile/SignalNowExpress"))
                 .toString(),
             bottles);
    QCOMPARE(FAnswers->Boxes, QStringList());
}

// ItemText stays empty, so FAnswers rejects the question. Both files start with the same bytes,
// and one copy serves to show that neither was touched.
void TestClientFilesForm::twoFiles_notChosen_nothingTickedNothingWritten()
{
    const QByteArray before = osakaFile();
    const QString wine = FHome->Put(RoamingOf(QStringLiteral(".wine")), apProfessional, before);
    const QString lutris = FHome->Put(RoamingOf(QStringLiteral("Games/signalnow")), apProfessional, before);
    auto form = startForm();
    QVERIFY(form);
    QCOMPARE(FAnswers->Questions.size(), 1);
    Ui::PelmorForm* ui = form->ui();
    QVERIFY(!ui->ProfessionalCheckBox->isChecked());
    QVERIFY(ui->ProfessionalCheckBox->toolTip().contains(QStringLiteral("設定ファイルが 2 個見つかりました。")));
    // Neither file's place is taken as the client's.
    QCOMPARE(ui->LongitudeBox->text(), QString());
    // Ticked by the user all the same: asked again, and without an answer nothing is written.
    typePlace(*form);
    ui->ProfessionalCheckBox->setChecked(true);
    ui->BtnUpdateSetting->click();
    // One question from the start and one from the update. The refusal at the start was not kept
    // as an answer.
    QCOMPARE(FAnswers->Questions.size(), 2);
    QCOMPARE(ReadBytes(wine), before);
    QCOMPARE(ReadBytes(lutris), before);
    // The ini file is not there at all, so neither the refused questions nor the update left
    // anything in it.
    QVERIFY(!QFileInfo::exists(FDataFolder->filePath(QStringLiteral("Pelmor.ini"))));
}

// Four forms share one data folder, in stages: a file is chosen, the choice survives a restart, it
// is given up from the menu, and at last the chosen file has been deleted. Each stage builds on
// the state the one before left in Pelmor.ini.
void TestClientFilesForm::chosenByHand_fromTheContextMenu_thenGone()
{
    const QString wine = FHome->Put(RoamingOf(QStringLiteral(".wine")), apExpress, sapporoFile());
    // Somewhere no search looks.
    const QString mine = FHome->Path() + QStringLiteral("/backup/SignalNowExpress/Setting.xml");
    WriteBytes(mine, osakaFile());
    {
        auto form = startForm();
        QVERIFY(form);
        Ui::PelmorForm* ui = form->ui();
        QVERIFY(ui->ExpressCheckBox->toolTip().contains(wine));
        // Found by its object name before any right click, so the menu has to exist from the start
        // and not be built when it is opened.
        auto* menu = form->findChild<QMenu*>(QStringLiteral("SignalNowExpressFileMenu"));
        QVERIFY(menu);
        openContextMenu(ui->ExpressCheckBox);
        QTRY_VERIFY(menu->isVisible());
        // The designed controls stay where they are.
        QCOMPARE(ui->ExpressCheckBox->geometry(), QRect(24, 24, 121, 17));
        // Has to come before trigger, which returns after the file dialog has been answered; the
        // count is checked straight away.
        FAnswers->FileToChoose = mine;
        menu->findChild<QAction*>(QStringLiteral("ChooseFileAction"))->trigger();
        // Triggering an action from code does not close its menu as a user's click would, so it is
        // closed by hand.
        menu->close();
        QCOMPARE(FAnswers->FileDialogs, 1);
        QVERIFY(ui->ExpressCheckBox->isChecked());
        QVERIFY2(ui->ExpressCheckBox->toolTip().contains(mine + QStringLiteral("（選んだファイル）")),
                 qPrintable(ui->ExpressCheckBox->toolTip()));
        typePlace(*form);
        ui->BtnUpdateSetting->click();
        QVERIFY(holds(mine, QStringLiteral("139.7"), QStringLiteral("35.7")));
        QVERIFY(holds(wine, QStringLiteral("141.35"), QStringLiteral("43.06")));
    }
    {
        auto again = startForm();
        QVERIFY(again);
        QVERIFY(again->ui()->ExpressCheckBox->toolTip().contains(mine));
        // The longitude the first form wrote into the chosen file, read from it again by a form
        // that was given nothing but the remembered path.
        QCOMPARE(again->ui()->LongitudeBox->text(), QStringLiteral("139.7"));
    }
    {
        // Given up from the menu: the file found is used again, and from then on.
        auto fourth = startForm();
        QVERIFY(fourth);
        auto* menu = fourth->findChild<QMenu*>(QStringLiteral("SignalNowExpressFileMenu"));
        openContextMenu(fourth->ui()->ExpressCheckBox);
        QTRY_VERIFY(menu->isVisible());
        QAction* forget = menu->findChild<QAction*>(QStringLiteral("ForgetFileAction"));
        // The action is enabled here because a chosen file is in use.
        QVERIFY(forget->isEnabled());
        forget->trigger();
        menu->close();
        // The switch back to the file found shows at once in the same form, with no restart.
        QVERIFY(fourth->ui()->ExpressCheckBox->toolTip().contains(wine));
        QVERIFY(!fourth->ui()->ExpressCheckBox->toolTip().contains(QStringLiteral("（選んだファイル）")));
        // The key itself has to be gone; an empty value left under it would fail this check.
        QVERIFY(!QSettings(FDataFolder->filePath(QStringLiteral("Pelmor.ini")), QSettings::IniFormat)
                     .contains(QStringLiteral("SettingFile/SignalNowExpress")));
    }
    // Chosen again for what follows.
    TClientFileChoices(FDataFolder->path()).Remember(apExpress, mine);
    // No message up to here, so the one counted after the next start can only be about the missing
    // file.
    QCOMPARE(FAnswers->Boxes, QStringList());
    // The chosen file is gone: said once, and the file found is used.
    QVERIFY(QFile::remove(mine));
    auto third = startForm();
    QVERIFY(third);
    QCOMPARE(FAnswers->Boxes.size(), 1);
    QVERIFY2(FAnswers->Boxes.first().startsWith(
                 QStringLiteral("前に選んだ SignalNowExpress の設定ファイル \"%1\" が見つからないため、"
                                "このファイルを使うのをやめました。")
                     .arg(mine)),
             qPrintable(FAnswers->Boxes.first()));
    QVERIFY(FAnswers->Boxes.first().contains(QStringLiteral("代わりに \"%1\" を使います。").arg(wine)));
    QVERIFY(third->ui()->ExpressCheckBox->toolTip().contains(wine));
    // The choice is dropped along with the message, so a later start has no missing file to
    // report.
    QCOMPARE(QSettings(FDataFolder->filePath(QStringLiteral("Pelmor.ini")), QSettings::IniFormat)
                 .contains(QStringLiteral("SettingFile/SignalNowExpress")),
             false);
}

void TestClientFilesForm::notFound_saysWhereItLooked_offersTheChoice()
{
    const QString mine = FHome->Path() + QStringLiteral("/somewhere/Setting.xml");
    WriteBytes(mine, osakaFile());
    auto form = startForm();
    QVERIFY(form);
    Ui::PelmorForm* ui = form->ui();
    QVERIFY(!ui->ExpressCheckBox->isChecked());
    QVERIFY(!ui->ProfessionalCheckBox->isChecked());
    QVERIFY(ui->ExpressCheckBox->toolTip().contains(
        QStringLiteral("設定ファイルが見つかりません。右クリックして、ファイルを選べます。")));
    // Both answers are set before the click, since the message box and the file dialog it leads to
    // are over by the time click returns.
    FAnswers->ButtonText = QStringLiteral("SignalNowProfessional のファイルを選ぶ");
    FAnswers->FileToChoose = mine;
    ui->BtnUpdateSetting->click();
    QCOMPARE(FAnswers->Boxes.size(), 1);
    const QString text = FAnswers->Boxes.first();
    // The message has to name the places searched, with ~ for the home folder and * for any one
    // folder name, and the way to choose by hand. A place added to or dropped from that message
    // belongs in this list too.
    for (const QString& place :
         {QStringLiteral("~/.wine/drive_c/users/*/AppData/Roaming"),
          QStringLiteral("~/.local/share/wineprefixes/*/drive_c/users/*/AppData/Roaming"),
          QStringLiteral("~/.local/share/bottles/bottles/*/drive_c/users/*/AppData/Roaming"),
          QStringLiteral("~/.var/app/com.usebottles.bottles/data/bottles/bottles/*/drive_c/users/*/AppData/Roaming"),
          QStringLiteral("~/Games/*/drive_c/users/*/AppData/Roaming"),
          QStringLiteral("~/.PlayOnLinux/wineprefix/*/drive_c/users/*/AppData/Roaming"),
          QStringLiteral("~/.cxoffice/*/drive_c/users/*/AppData/Roaming"),
          QStringLiteral("~/.config"),
          QStringLiteral("チェックボックスを右クリックして「設定ファイルを選ぶ…」から選べます。")}) {
        QVERIFY2(text.contains(place), qPrintable(place + QStringLiteral(" not in:\n") + text));
    }
    QCOMPARE(FAnswers->FileDialogs, 1);
    QVERIFY(ui->ProfessionalCheckBox->isChecked());
    // The button pressed decides the edition, as the path "/somewhere/Setting.xml" says nothing
    // about it. The other edition stays without a file.
    QVERIFY(!ui->ExpressCheckBox->isChecked());
    QVERIFY(ui->ProfessionalCheckBox->toolTip().contains(mine));
    typePlace(*form);
    ui->BtnUpdateSetting->click();
    // The Tokyo datum numbers show that the chosen file is treated as a Professional one: as an
    // Express file it would hold 139.7 and 35.7.
    QVERIFY(holds(mine, QStringLiteral("139.7032048232"), QStringLiteral("35.6967763321")));
}

void TestClientFilesForm::firstRun_lineSaysWhatToDo_goneOnceAFileIsChosen()
{
    // A home where the client was never found: the form itself says what to do, and its link
    // opens the same file dialog as the check boxes' menu.
    const QString mine = FHome->Path() + QStringLiteral("/somewhere/Setting.xml");
    WriteBytes(mine, osakaFile());
    auto form = startForm();
    QVERIFY(form);
    Ui::PelmorForm* ui = form->ui();
    auto* line = form->findChild<QLabel*>(QStringLiteral("FirstRunLine"));
    QVERIFY(line);
    QVERIFY(line->isVisible());
    // The label holds rich text. Passing it through a document leaves the words the user sees, so
    // the test does not depend on the markup of the link.
    QTextDocument shown;
    shown.setHtml(line->text());
    QCOMPARE(shown.toPlainText(), QStringLiteral("設定ファイルが見つかりません。設定ファイルを選ぶ…"));
    QVERIFY2(line->toolTip().contains(QStringLiteral("「設定ファイルを選ぶ…」から選べます")),
             qPrintable(line->toolTip()));
    // Whole on the form, over no designed control.
    QVERIFY2(line->sizeHint().width() <= line->width(),
             qPrintable(QStringLiteral("%1 > %2").arg(line->sizeHint().width()).arg(line->width())));
    for (QWidget* designed : {static_cast<QWidget*>(ui->BtnUpdateSetting),
                              static_cast<QWidget*>(ui->GroupBox6),
                              static_cast<QWidget*>(ui->CheckBox1),
                              static_cast<QWidget*>(ui->Label1)}) {
        // geometry is given in the parent's coordinates, so this comparison means something just
        // for controls that share the line's parent.
        QVERIFY2(!line->geometry().intersects(designed->geometry()), qPrintable(designed->objectName()));
    }

    // The link, clicked where it is drawn, offers each edition's file.
    const QFontMetrics metrics(line->font());
    const QString before = QStringLiteral("設定ファイルが見つかりません。");
    // The sentence before the link is 15 characters wide; adding the width of two more puts the
    // point inside the link, after its second character, at half the height. This counts on the
    // text starting at the label's left edge and staying on one line.
    const QPoint onLink(metrics.horizontalAdvance(before) + metrics.horizontalAdvance(QStringLiteral("設定")),
                        line->height() / 2);
    // A real click in place of an emitted signal, so the link has to work where it is drawn.
    QTest::mouseClick(line, Qt::LeftButton, {}, onLink);
    auto* menu = form->findChild<QMenu*>(QStringLiteral("FirstRunMenu"));
    QVERIFY(menu);
    QTRY_VERIFY(menu->isVisible());
    QStringList offered;
    for (QAction* action : menu->actions()) {
        offered.append(action->text());
    }
    QCOMPARE(offered,
             (QStringList{QStringLiteral("SignalNowExpress のファイルを選ぶ…"),
                          QStringLiteral("SignalNowProfessional のファイルを選ぶ…")}));
    FAnswers->FileToChoose = mine;
    // Item 0 is the Express one, by the order just checked. Return on the highlighted item chooses
    // it as a user at the keyboard would, and the menu closes by itself.
    menu->setActiveAction(menu->actions().at(0));
    QTest::keyClick(menu, Qt::Key_Return);
    QCOMPARE(FAnswers->FileDialogs, 1);
    QVERIFY(ui->ExpressCheckBox->isChecked());
    QVERIFY(ui->ExpressCheckBox->toolTip().contains(mine));
    QVERIFY(!line->isVisible());
    // And it stays away at the next show, the choice remembered.
    form.reset();
    form = startForm();
    QVERIFY(form);
    // The line is hidden, not absent: the label is still found by its name in a form that has no
    // use for it.
    QVERIFY(!form->findChild<QLabel*>(QStringLiteral("FirstRunLine"))->isVisible());
    QVERIFY(form->ui()->ExpressCheckBox->isChecked());
}

void TestClientFilesForm::chosenFileNotTheClients_refused_nothingKept()
{
    const QString wine = FHome->Put(RoamingOf(QStringLiteral(".wine")), apExpress, sapporoFile());
    // Well-formed XML with a config root but without lon and lat, so it is refused for what it
    // lacks and not because it cannot be parsed.
    const QByteArray other("<?xml version=\"1.0\"?>\r\n<config>\r\n  <volume>3</volume>\r\n</config>\r\n");
    const QString notClients = FHome->Path() + QStringLiteral("/other/Setting.xml");
    WriteBytes(notClients, other);
    auto form = startForm();
    QVERIFY(form);
    FAnswers->FileToChoose = notClients;
    openContextMenu(form->ui()->ExpressCheckBox);
    auto* menu = form->findChild<QMenu*>(QStringLiteral("SignalNowExpressFileMenu"));
    QTRY_VERIFY(menu->isVisible());
    // The refusal comes as a message box, closed through its default button before trigger
    // returns.
    menu->findChild<QAction*>(QStringLiteral("ChooseFileAction"))->trigger();
    menu->close();
    QCOMPARE(FAnswers->Boxes.size(), 1);
    QVERIFY2(FAnswers->Boxes.first().contains(
                 QStringLiteral("ファイル \"%1\" には経度と緯度（lon と lat の要素）がありません。").arg(notClients)),
             qPrintable(FAnswers->Boxes.first()));
    // The file found stays in use; nothing written, nothing remembered.
    QVERIFY(form->ui()->ExpressCheckBox->toolTip().contains(wine));
    typePlace(*form);
    form->ui()->BtnUpdateSetting->click();
    // Compared byte for byte after an update, so the refused file was not written to even though
    // the user had picked it.
    QCOMPARE(ReadBytes(notClients), other);
    // The update still does its work, on the file that was in use before the refused choice.
    QVERIFY(holds(wine, QStringLiteral("139.7"), QStringLiteral("35.7")));
    QVERIFY(!QFileInfo::exists(FDataFolder->filePath(QStringLiteral("Pelmor.ini"))));
}

// The class with Q_OBJECT is defined in this .cpp, so its moc output is included at the end, after
// the class definition it needs.
PELMOR_GUI_TEST_MAIN(TestClientFilesForm)
#include "TestClientFilesForm.moc"
