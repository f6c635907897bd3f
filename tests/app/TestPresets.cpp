/*
 * Drives the real settings form to check how its list of presets is read from, changed in and
 * saved to the preset file. A test typically writes the file's bytes through the fixture, opens
 * the form, triggers menu actions as a user would, and then compares the list's rows, the message
 * boxes and the bytes on disk. The file must be in place before the form opens, because the list
 * is checked straight after opening. The fixture is shared by the helpers and renewed around each
 * run, so nothing carries over from one test to the next. Opening a second form on the same
 * fixture stands for a restart of the program.
 */
#include "ui_PelmorForm.h"

#include "app/PelmorUnit.h"
#include "common/ErrorLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cstdio>

#include "tests/SmallFileSystem.h"
#include "tests/TestSupport.h"
#include "tests/support/Cp932.h"
#include "tests/support/FormFixture.h"

namespace {
// The usual starting preset. All nine fields are filled and differ from those of the harbour, so a
// field mixed up between the two shows in a comparison.
const TPlaceFieldsRec home{.Name = QStringLiteral("自宅"),
                           .Longitude = QStringLiteral("139.7"),
                           .Latitude = QStringLiteral("35.7"),
                           .Address = QStringLiteral("東京都新宿区西新宿２丁目"),
                           .Pref = QStringLiteral("東京都"),
                           .City = QStringLiteral("新宿区"),
                           .AreaName = QStringLiteral("東京都２３区"),
                           .AreaCode = QStringLiteral("350"),
                           .Amplification = QStringLiteral("1.5")};
// Must stay above officeWithoutLatitude, which is derived from it: constants in one source file
// are initialised in the order they are defined.
const TPlaceFieldsRec office = OsakaOfficePreset();
const TPlaceFieldsRec harbour{.Name = QStringLiteral("港"),
                              .Longitude = QStringLiteral("130.4"),
                              .Latitude = QStringLiteral("33.6"),
                              .Address = QStringLiteral("福岡県福岡市"),
                              .Pref = QStringLiteral("福岡県"),
                              .City = QStringLiteral("福岡市"),
                              .AreaName = QStringLiteral("福岡県福岡"),
                              .AreaCode = QStringLiteral("700"),
                              .Amplification = QStringLiteral("1.2")};
// The office without its latitude: overwriting with it or showing its details does nothing.
const TPlaceFieldsRec officeWithoutLatitude = office.Without(&TPlaceFieldsRec::Latitude);
// The name a preset gets when it is added.
const QString unnamed = QStringLiteral("名無し");
} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name without that ending. A data-driven test runs once per row, with init and
// cleanup around each row.
class TestPresets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void load_data();
    void load();
    void load_everySectionInOrder_saveRenumbers();
    void noFileNoPreset_noFileAfterClose();
    void deleteAll_sticksAcrossRestart();
    void addThenDeleteOnly_freshStart_leavesNoFile();
    void presetsBesideProgram_readCopiedToldOnce();
    void change_savedAtOnce_data();
    void change_savedAtOnce();
    // Being a slot, this can be started by name from the command line, which the killed-process
    // test relies on. It also comes up in an ordinary run, where it skips itself.
    void childAddsPresetAndWaits();
    void killedRightAfterChange_presetsKept();
    void fullDisk_changeToldProgramGoesOn();
    void add_data();
    void add();
    void add_savedFileExactBytes();
    void overwrite_keepsName_data();
    void overwrite_keepsName();
    void rename_data();
    void rename();
    void rename_cancelled_changesNothing();
    void rename_emoji_savedAsUtf8WithMark();
    void details_data();
    void details();
    void unreadableFile_changesRefusedFileKept();
    void unwritableFolder_errorShownAtClose();

private:
    QString iniPath() const { return FFixture->PresetPath(); }
    void writeIni(const QByteArray& bytes) const { FFixture->PutPresets(bytes); }
    QByteArray readIni() const { return FFixture->ReadPresets(); }
    // Shows the form with its files in exeDir (the fixture's folder unless given), presets left
    // beside the program in programDir.
    TPelmorForm* openForm(const QString& exeDir = QString(), const QString& programDir = QString());
    // Closes the form: what it saves at its close is saved.
    void closeForm() { FFixture->Close(); }
    static QTreeWidget* list(TPelmorForm& form) { return form.ui()->ListView1; }
    static void select(TPelmorForm& form, int row);
    void fillFields(const TPlaceFieldsRec& place) const { FFixture->FillFields(place); }
    static QLineEdit* startRenaming(TPelmorForm& form);

    // Set from init to cleanup. The helpers above dereference it without a check, so they may be
    // called only from within a test.
    std::unique_ptr<TFormFixture> FFixture;
};

void TestPresets::init()
{
    FFixture = std::make_unique<TFormFixture>();
}

void TestPresets::cleanup()
{
    FFixture.reset();
}

// Gives back a pointer that callers use but do not delete. With an empty exeDir the fixture's own
// settings apply; the child process and the blocked folder test pass a path of their own instead.
TPelmorForm* TestPresets::openForm(const QString& exeDir, const QString& programDir)
{
    TFormSettings settings = exeDir.isEmpty() ? FFixture->Settings() : TestFormSettings(exeDir);
    // Replaces just the program's folder and leaves the other settings as they are, so presets can
    // lie beside the program while its files are kept elsewhere.
    if (!programDir.isEmpty()) {
        settings.ProgramFolder = programDir;
    }
    TPelmorForm& form = FFixture->Make(settings);
    form.show();
    return &form;
}

// Leaves exactly one row selected, whatever was selected before. The row must exist, since
// topLevelItem returns null for an index out of range.
void TestPresets::select(TPelmorForm& form, int row)
{
    list(form)->clearSelection();
    list(form)->topLevelItem(row)->setSelected(true);
}

// Selects the first row and edits its name as the menu does; null when no editor opened.
QLineEdit* TestPresets::startRenaming(TPelmorForm& form)
{
    select(form, 0);
    form.ui()->MenuEdit->trigger();
    QLineEdit* editor = nullptr;
    // The editor is looked for again and again while events are processed, because it need not
    // exist when the menu action returns. The view creates it as a child of its viewport and
    // removes it when editing ends, so callers must not touch the pointer after Return or Escape
    // has been handled.
    const bool opened = QTest::qWaitFor([&] {
        return (editor = list(form)->viewport()->findChild<QLineEdit*>()) != nullptr;
    });
    return opened ? editor : nullptr;
}

// Each row pairs the raw bytes of a file with the names the list must show for them, in order.
void TestPresets::load_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("captions");
    QTest::newRow("a header written [cp0] is found")
        << Cp932(PresetSection(0, home).replace(QStringLiteral("[CP0]"), QStringLiteral("[cp0]")))
        << QStringList{QStringLiteral("自宅")};
    // The empty section must not take up a row: the list holds one entry, not a blank one followed
    // by the office.
    QTest::newRow("an empty [CP0] is no preset; [CP1] is read")
        << Cp932(QStringLiteral("[CP0]\r\n\r\n") + PresetSection(1, office)) << QStringList{QStringLiteral("会社")};
    // These bytes decode without error both ways, so validity under code page 932 cannot decide
    // the encoding. Expecting the UTF-8 reading means that UTF-8 has to win when both fit.
    QTest::newRow("UTF-8 without a mark holding 茨城県稲敷郡 (valid code page 932 as well)")
        << QByteArray("[CP0]\r\nName=\xE8\x8C\xA8\xE5\x9F\x8E\xE7\x9C\x8C\xE7\xA8\xB2\xE6\x95\xB7\xE9\x83\xA1\r\n")
        << QStringList{QStringLiteral("茨城県稲敷郡")};
    QTest::newRow("UTF-8 with a mark is read")
        << QByteArray("\xEF\xBB\xBF") + PresetSection(0, office).toUtf8() << QStringList{QStringLiteral("会社")};
    // Spaces are dropped around the section header, the key and the value: "  NAME = 港 " gives the
    // name 港. The line starting with a semicolon must not turn the name into x.
    QTest::newRow("trimmed lines, comments and keys in any case")
        << Cp932(QStringLiteral("; presets\r\n  [CP0]  \r\n  NAME = 港 \r\n;Name=x\r\nlongitude=1\r\n"))
        << QStringList{QStringLiteral("港")};
}

void TestPresets::load()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, captions);
    writeIni(file);
    auto form = openForm();
    QStringList shown;
    for (int i = 0; i < list(*form)->topLevelItemCount(); ++i) {
        shown.append(list(*form)->topLevelItem(i)->text(0));
    }
    QCOMPARE(shown, captions);
    // Odd but readable input is accepted silently, so a message box here is a failure even when
    // the names are right.
    QCOMPARE(FFixture->Boxes().Texts(), QStringList());
}

void TestPresets::load_everySectionInOrder_saveRenumbers()
{
    // Keys in another order and case, and a key the program does not know: the save writes the
    // nine keys in their order.
    const QString first = QStringLiteral("[CP0]\r\namplification=1.5\r\nName=自宅\r\nLongitude=139.7\r\n"
                                         "Latitude=35.7\r\nAddress=東京都新宿区西新宿２丁目\r\nPrefName=東京都\r\n"
                                         "CityName=新宿区\r\nAreaName=東京都２３区\r\nAreaCode=350\r\nColour=red\r\n");
    // Section 2 is missing on purpose. Reading must go on past the gap to section 3, and the save
    // must close it, so the harbour moves from [CP3] to [CP2].
    writeIni(Cp932(first + PresetSection(1, office) + PresetSection(3, harbour)));
    auto form = openForm();
    QTreeWidget* presets = list(*form);
    QCOMPARE(presets->topLevelItemCount(), 3);
    QCOMPARE(presets->topLevelItem(2)->text(0), QStringLiteral("港"));
    const QTreeWidgetItem* row = presets->topLevelItem(0);
    QCOMPARE((QStringList{row->text(0), row->text(1), row->text(2), row->text(3), row->text(4)}),
             (QStringList{QStringLiteral("自宅"),
                          QStringLiteral("139.7"),
                          QStringLiteral("35.7"),
                          QStringLiteral("東京都２３区"),
                          QStringLiteral("1.5")}));
    // Nothing was changed through the menu, yet the file has its normal form after the close: keys
    // in the standard order and case, sections numbered without gaps, and the unknown Colour key
    // gone.
    closeForm();
    QCOMPARE(FFixture->Boxes().Texts(), QStringList());
    QCOMPARE(readIni(), Cp932(PresetSection(0, home) + PresetSection(1, office) + PresetSection(2, harbour)));
}

// Guards against a close that creates an empty file where there was none and nothing was added.
void TestPresets::noFileNoPreset_noFileAfterClose()
{
    auto form = openForm();
    QCOMPARE(list(*form)->topLevelItemCount(), 0);
    closeForm();
    QVERIFY(!QFileInfo::exists(iniPath()));
    QCOMPARE(FFixture->Boxes().Texts(), QStringList());
}

void TestPresets::deleteAll_sticksAcrossRestart()
{
    // The file exists before the form opens. That is what makes the outcome differ from
    // addThenDeleteOnly_freshStart_leavesNoFile: deleting the last preset here empties the file
    // instead of removing it.
    writeIni(Cp932(PresetSection(0, home) + PresetSection(1, office)));
    auto form = openForm();
    QCOMPARE(list(*form)->topLevelItemCount(), 2);
    select(*form, 1);
    form->ui()->MenuDelete->trigger();
    QCOMPARE(list(*form)->topLevelItemCount(), 1);
    QCOMPARE(list(*form)->topLevelItem(0)->text(0), QStringLiteral("自宅"));
    QCOMPARE(readIni(), Cp932(PresetSection(0, home)));
    select(*form, 0);
    form->ui()->MenuDelete->trigger();
    QCOMPARE(list(*form)->topLevelItemCount(), 0);
    QCOMPARE(readIni(), QByteArray());
    form->ui()->MenuDelete->trigger(); // nothing selected: nothing happens
    closeForm();
    // Existence is checked apart from the contents, since the rule is that an empty file stays,
    // not merely that no presets can be read.
    QVERIFY(QFileInfo::exists(iniPath()));
    QCOMPARE(readIni(), QByteArray());
    // The restart must accept the empty file as a list without presets: no rows come back and no
    // message is shown.
    auto again = openForm();
    QCOMPARE(list(*again)->topLevelItemCount(), 0);
    QCOMPARE(FFixture->Boxes().Texts(), QStringList());
}

void TestPresets::addThenDeleteOnly_freshStart_leavesNoFile()
{
    // Starts without a file, so the add creates it and deleting the same preset has to take it
    // away again.
    auto form = openForm();
    fillFields(home);
    form->ui()->menuAdd->trigger();
    QCOMPARE(list(*form)->topLevelItemCount(), 1);
    QVERIFY(QFileInfo::exists(iniPath()));
    select(*form, 0);
    form->ui()->MenuDelete->trigger();
    QCOMPARE(list(*form)->topLevelItemCount(), 0);
    // The folder is as it was found, at once and after closing.
    QVERIFY(!QFileInfo::exists(iniPath()));
    closeForm();
    QVERIFY(!QFileInfo::exists(iniPath()));
    QCOMPARE(FFixture->Boxes().Texts(), QStringList());
}

void TestPresets::presetsBesideProgram_readCopiedToldOnce()
{
    // The program's folder holds the presets; the program keeps its files elsewhere (its folder
    // cannot be written, or it is installed).
    QTemporaryDir programDir;
    const QString beside = programDir.filePath(QStringLiteral("CurrentPlace.ini"));
    const QByteArray presets = Cp932(PresetSection(0, home) + PresetSection(1, office));
    {
        // The inner block closes the file, and so flushes it, before the form is opened and reads
        // it.
        QFile out(beside);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(presets);
    }
    auto form = openForm(QString(), programDir.path());
    QCOMPARE(list(*form)->topLevelItemCount(), 2);
    QCOMPARE(list(*form)->topLevelItem(1)->text(0), QStringLiteral("会社"));
    // Copied as it was into the files folder, and said so once.
    QCOMPARE(readIni(), presets);
    // Waits for the message instead of expecting it at once. The text has to name both the source
    // and the copy, so that the user can tell which file is now in use.
    QTRY_COMPARE(FFixture->Boxes().Texts().size(), 1);
    QVERIFY2(FFixture->Boxes().Texts().at(0).contains(beside) && FFixture->Boxes().Texts().at(0).contains(iniPath()),
             qPrintable(FFixture->Boxes().Texts().at(0)));
    // A change is saved to the copy; the file beside the program stays as it was.
    fillFields(harbour);
    form->ui()->menuAdd->trigger();
    // The add writes all three presets into the copy, the new one last as section 2 and under the
    // default name instead of the harbour's own.
    QCOMPARE(readIni(),
             Cp932(PresetSection(0, home) + PresetSection(1, office) + PresetSection(2, harbour.Named(unnamed))));
    closeForm();

    // From then on the copy is read, without a word.
    auto again = openForm(QString(), programDir.path());
    // Three rows prove that the copy was read, because the file beside the program still holds
    // two.
    QCOMPARE(list(*again)->topLevelItemCount(), 3);
    closeForm();
    // The fixture keeps collecting messages across both forms, so a count still at one means that
    // the second start said nothing.
    QCOMPARE(FFixture->Boxes().Texts().size(), 1);
    QFile original(beside);
    QVERIFY(original.open(QIODevice::ReadOnly));
    QCOMPARE(original.readAll(), presets);
}

// The expected bytes assume home in section 0, the harbour in section 1, the office's values in
// the form's fields and the first row selected.
void TestPresets::change_savedAtOnce_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("saved");
    // An added preset goes to the end, not next to the selected row, and gets the default name
    // instead of the office's.
    QTest::newRow("add") << "add"
                         << Cp932(PresetSection(0, home) + PresetSection(1, harbour)
                                  + PresetSection(2, office.Named(unnamed)));
    QTest::newRow("overwrite") << "overwrite"
                               << Cp932(PresetSection(0, office.Named(home.Name)) + PresetSection(1, harbour));
    // The remaining harbour is renumbered from section 1 to section 0, so a delete rewrites the
    // numbering as well as dropping the section.
    QTest::newRow("delete") << "delete" << Cp932(PresetSection(0, harbour));
    QTest::newRow("rename") << "rename"
                            << Cp932(PresetSection(0, home.Named(QStringLiteral("新しい名前")))
                                     + PresetSection(1, harbour));
}

void TestPresets::change_savedAtOnce()
{
    QFETCH(QString, action);
    QFETCH(QByteArray, saved);
    writeIni(Cp932(PresetSection(0, home) + PresetSection(1, harbour)));
    auto form = openForm();
    // Filled for each of the four actions, including delete and rename, which must leave the
    // fields' values out of the file.
    fillFields(office);
    select(*form, 0);
    if (action == QLatin1String("add")) {
        form->ui()->menuAdd->trigger();
    } else if (action == QLatin1String("overwrite")) {
        form->ui()->MenuOverwrite->trigger();
    } else if (action == QLatin1String("delete")) {
        form->ui()->MenuDelete->trigger();
    } else {
        QLineEdit* editor = startRenaming(*form);
        QVERIFY(editor != nullptr);
        editor->setText(QStringLiteral("新しい名前"));
        QTest::keyClick(editor, Qt::Key_Return);
        // Pressing Return does not finish the rename by itself. Waiting for the editor to go lets
        // the commit happen before the file is read below.
        QTRY_VERIFY(list(*form)->viewport()->findChild<QLineEdit*>() == nullptr);
    }
    // Written before the form is closed.
    QCOMPARE(readIni(), saved);
    closeForm();
    // Compared again because the close must not alter what the change already wrote.
    QCOMPARE(readIni(), saved);
    QCOMPARE(FFixture->Boxes().Texts(), QStringList());
}

// The child of killedRightAfterChange_presetsKept: the real form, one preset added, then it
// waits to be killed.
void TestPresets::childAddsPresetAndWaits()
{
    // The variable serves as both switch and argument: unset or empty it means an ordinary run,
    // otherwise it holds the parent's folder, so that the child changes the very file the parent
    // checks later.
    const QString exeDir = qEnvironmentVariable("PELMOR_KILLED_CHILD");
    if (exeDir.isEmpty()) {
        QSKIP("runs only as the child process of killedRightAfterChange_presetsKept");
    }
    auto form = openForm(exeDir);
    fillFields(office);
    form->ui()->menuAdd->trigger();
    // Printed after the menu action has returned, so the parent does not kill the child before the
    // add is done. The flush is needed because output to a pipe is buffered and would otherwise
    // stay in the child.
    std::printf("added\n");
    std::fflush(stdout);
    // The limit of 60 seconds ends the child even if the parent is gone and never kills it.
    QTest::qWait(60000);
    QFAIL("not killed");
}

// Runs this same executable again as a child, kills it as soon as it reports the add, and then
// checks that the preset had reached the disk without any help from closing the form.
void TestPresets::killedRightAfterChange_presetsKept()
{
    writeIni(Cp932(PresetSection(0, home)));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PELMOR_KILLED_CHILD"), FFixture->ProgramFolder());
    child.setProcessEnvironment(environment);
    // The test's name as the sole argument makes the child run that one slot and no other.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("childAddsPresetAndWaits")});
    QVERIFY(child.waitForStarted());
    QByteArray output;
    // Output is gathered over the retries, because the word may arrive in pieces or after other
    // text from the child.
    QTRY_VERIFY_WITH_TIMEOUT((output += child.readAllStandardOutput()).contains("added"), 60000);
    child.kill(); // SIGKILL: no close, no destructor
    QVERIFY(child.waitForFinished());
    // Shows that the child really was killed. One that skipped or ran to its end would exit
    // normally, and the file check would then prove nothing about a sudden end.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QCOMPARE(readIni(), Cp932(PresetSection(0, home) + PresetSection(1, office.Named(unnamed))));
    auto form = openForm();
    QCOMPARE(list(*form)->topLevelItemCount(), 2);
    QCOMPARE(list(*form)->topLevelItem(1)->text(1), office.Longitude);
}

// Adding needs longitude, latitude, area code and amplification. Each of the four is emptied alone
// in its own row, so dropping the check for one of them fails exactly that row.
void TestPresets::add_data()
{
    QTest::addColumn<TPlaceFieldsRec>("values");
    QTest::addColumn<bool>("added");
    QTest::newRow("all four needed fields filled: added") << home << true;
    QTest::newRow("empty amplification: nothing") << home.Without(&TPlaceFieldsRec::Amplification) << false;
    QTest::newRow("empty area code: nothing") << home.Without(&TPlaceFieldsRec::AreaCode) << false;
    QTest::newRow("empty longitude: nothing") << home.Without(&TPlaceFieldsRec::Longitude) << false;
    QTest::newRow("empty latitude: nothing") << home.Without(&TPlaceFieldsRec::Latitude) << false;
    QTest::newRow("empty address, prefecture and area name do not matter")
        << home.Without(&TPlaceFieldsRec::Address).Without(&TPlaceFieldsRec::Pref).Without(&TPlaceFieldsRec::AreaName)
        << true;
}

void TestPresets::add()
{
    QFETCH(TPlaceFieldsRec, values);
    QFETCH(bool, added);
    auto form = openForm();
    fillFields(values);
    form->ui()->menuAdd->trigger();
    QTreeWidget* presets = list(*form);
    QCOMPARE(presets->topLevelItemCount(), added ? 1 : 0);
    if (added) {
        const QTreeWidgetItem* row = presets->topLevelItem(0);
        QCOMPARE(row->text(0), QStringLiteral("名無し"));
        QCOMPARE(row->text(1), values.Longitude);
        QCOMPARE(row->text(4), values.Amplification);
        // The new row is neither selected nor opened for renaming, so a following delete or
        // overwrite does not hit it by accident.
        QVERIFY(!row->isSelected());
        QVERIFY(presets->viewport()->findChild<QLineEdit*>() == nullptr);
    }
    // Holds for the refused rows too: a missing field makes the add do nothing, without telling
    // the user.
    QCOMPARE(FFixture->Boxes().Texts(), QStringList());
}

void TestPresets::add_savedFileExactBytes()
{
    auto form = openForm();
    fillFields(home);
    form->ui()->menuAdd->trigger();
    // Only the four fields a preset needs, the longitude as a number may be written.
    const TPlaceFieldsRec bare{.Name = QString(),
                               .Longitude = QStringLiteral("-1e-7"),
                               .Latitude = QStringLiteral("0"),
                               .Address = QString(),
                               .Pref = QString(),
                               .City = QString(),
                               .AreaName = QString(),
                               .AreaCode = QStringLiteral("1"),
                               .Amplification = QStringLiteral("2")};
    fillFields(bare);
    form->ui()->menuAdd->trigger();
    QCOMPARE(list(*form)->topLevelItemCount(), 2);
    closeForm();
    QCOMPARE(readIni(), Cp932(PresetSection(0, home.Named(unnamed)) + PresetSection(1, bare.Named(unnamed))));
}

void TestPresets::overwrite_keepsName_data()
{
    QTest::addColumn<bool>("selected");
    QTest::addColumn<TPlaceFieldsRec>("fields");
    QTest::addColumn<TPlaceFieldsRec>("stored");
    // Overwriting asks for less than adding does: an empty area code or amplification stops an
    // add, but here both are accepted and replace the old values with empty ones.
    const TPlaceFieldsRec emptyAmp =
        office.Without(&TPlaceFieldsRec::AreaCode).Without(&TPlaceFieldsRec::Amplification);
    QTest::newRow("every field but the name is replaced") << true << office << office.Named(home.Name);
    QTest::newRow("empty area code and amplification are stored empty")
        << true << emptyAmp << emptyAmp.Named(home.Name);
    QTest::newRow("an empty latitude: nothing") << true << officeWithoutLatitude << home;
    QTest::newRow("no row selected: nothing") << false << office << home;
}

void TestPresets::overwrite_keepsName()
{
    QFETCH(bool, selected);
    QFETCH(TPlaceFieldsRec, fields);
    QFETCH(TPlaceFieldsRec, stored);
    writeIni(Cp932(PresetSection(0, home)));
    auto form = openForm();
    if (selected) {
        select(*form, 0);
    }
    fillFields(fields);
    form->ui()->MenuOverwrite->trigger();
    const QTreeWidgetItem* row = list(*form)->topLevelItem(0);
    // The list's columns are name, longitude, latitude, area name and amplification. The other
    // four fields have no column, so they are covered by the file comparison after the close.
    QCOMPARE((QStringList{row->text(0), row->text(1), row->text(2), row->text(3), row->text(4)}),
             (QStringList{stored.Name, stored.Longitude, stored.Latitude, stored.AreaName, stored.Amplification}));
    closeForm();
    QCOMPARE(readIni(), Cp932(PresetSection(0, stored)));
}

// The caption is what the list shows after the edit, and stored is the name in the file after the
// close. They differ in just one row, the one with the empty text.
void TestPresets::rename_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("stored");
    QTest::newRow("spaces before and after are dropped") << "  新しい名前  "
                                                         << "新しい名前"
                                                         << "新しい名前";
    // Trimming takes the ordinary space at the end but keeps U+3000 at the start, so a trim that
    // counts all Unicode white space would break this row.
    QTest::newRow("the ideographic space stays") << "\u3000名前 "
                                                 << "\u3000名前"
                                                 << "\u3000名前";
    // Three spaces are trimmed to an empty name, which is stored. Text that is empty from the
    // outset is treated differently: the next row keeps 自宅 in the file.
    QTest::newRow("spaces only become an empty name") << "   "
                                                      << ""
                                                      << "";
    QTest::newRow("an empty text is not stored, the list shows it") << ""
                                                                    << ""
                                                                    << "自宅";
    // The file keeps a line break as a space: the list shows the name as the next start reads it.
    QTest::newRow("a pasted line break becomes a space") << "東京\r\n駅"
                                                         << "東京 駅"
                                                         << "東京 駅";
    QTest::newRow("lone CR and LF each become a space") << "a\rb\nc"
                                                        << "a b c"
                                                        << "a b c";
    // The break first counts as a space and is then trimmed like any other space at the end, so 自宅
    // comes out unchanged.
    QTest::newRow("a pasted trailing line break is trimmed") << "自宅\n"
                                                             << "自宅"
                                                             << "自宅";
}

void TestPresets::rename()
{
    QFETCH(QString, typed);
    QFETCH(QString, caption);
    QFETCH(QString, stored);
    writeIni(Cp932(PresetSection(0, home)));
    auto form = openForm();
    QTreeWidget* presets = list(*form);
    QLineEdit* editor = startRenaming(*form);
    QVERIFY(editor != nullptr);
    QCOMPARE(editor->text(), QStringLiteral("自宅"));
    // Clears the old name by a key press, as a user would, so that the typed text replaces it
    // instead of being added to it.
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Backspace);
    editor->insert(typed); // keyClicks takes Latin-1 only
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits the editor's text from a queued call.
    QTRY_VERIFY(presets->viewport()->findChild<QLineEdit*>() == nullptr);
    QCOMPARE(presets->topLevelItem(0)->text(0), caption);
    // The caption is checked before the close and the file after it, which is how the row with an
    // empty text can expect 自宅 in the file beside an empty caption.
    closeForm();
    QCOMPARE(readIni(), Cp932(PresetSection(0, home.Named(stored))));
}

void TestPresets::rename_cancelled_changesNothing()
{
    writeIni(Cp932(PresetSection(0, home)));
    auto form = openForm();
    QTreeWidget* presets = list(*form);
    form->ui()->MenuEdit->trigger(); // nothing selected: no editor
    QVERIFY(presets->viewport()->findChild<QLineEdit*>() == nullptr);
    QLineEdit* editor = startRenaming(*form);
    QVERIFY(editor != nullptr);
    // Text is typed before Escape so that there is something to discard. Without it the test would
    // pass even if cancelling stored the editor's contents.
    QTest::keyClicks(editor, QStringLiteral("xyz"));
    QTest::keyClick(editor, Qt::Key_Escape);
    QTRY_VERIFY(presets->viewport()->findChild<QLineEdit*>() == nullptr);
    QCOMPARE(presets->topLevelItem(0)->text(0), QStringLiteral("自宅"));
    closeForm();
    QCOMPARE(readIni(), Cp932(PresetSection(0, home)));
}

void TestPresets::rename_emoji_savedAsUtf8WithMark()
{
    writeIni(Cp932(PresetSection(0, home)));
    auto form = openForm();
    QLineEdit* editor = startRenaming(*form);
    QVERIFY(editor != nullptr);
    // Code page 932 has no emoji, so this name cannot be saved in the usual encoding. The whole
    // file is expected in UTF-8 instead, with the mark EF BB BF in front.
    editor->setText(QStringLiteral("家\U0001F3E0"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(list(*form)->topLevelItem(0)->text(0), QStringLiteral("家\U0001F3E0"));
    closeForm();
    const TPlaceFieldsRec after = home.Named(QStringLiteral("家\U0001F3E0"));
    QCOMPARE(readIni(), QByteArray("\xEF\xBB\xBF") + PresetSection(0, after).toUtf8());

    // Closes the circle: the file the program wrote in the other encoding must be read back with
    // the emoji intact.
    auto again = openForm();
    QCOMPARE(list(*again)->topLevelItem(0)->text(0), after.Name);
}

void TestPresets::details_data()
{
    QTest::addColumn<TPlaceFieldsRec>("preset");
    QTest::addColumn<bool>("mapLinkage");
    QTest::addColumn<bool>("filled");
    // A copy of the office whose longitude has text before the number. The fields must still show
    // it as it stands, although it cannot serve as a map position.
    TPlaceFieldsRec notANumber = office;
    notANumber.Longitude = QStringLiteral("東経135.5");
    QTest::newRow("map linkage off: only the fields are filled") << office << false << true;
    QTest::newRow("a longitude that is not a number: fields filled, map not moved") << notANumber << true << true;
    QTest::newRow("an empty latitude: nothing") << officeWithoutLatitude << true << false;
}

void TestPresets::details()
{
    QFETCH(TPlaceFieldsRec, preset);
    QFETCH(bool, mapLinkage);
    QFETCH(bool, filled);
    writeIni(Cp932(PresetSection(0, preset)));
    auto form = openForm();
    // The fields start with other values than the preset's, so that doing nothing (home stays) can
    // be told from filling them (the preset appears).
    fillFields(home);
    form->ui()->CheckBox1->setChecked(mapLinkage);
    select(*form, 0);
    form->ui()->MenuDetails->trigger();
    // No script ran: the browser would have been asked, and any failure shown.
    QCOMPARE(FFixture->Boxes().Texts(), QStringList());
    const TPlaceFieldsRec expected = filled ? preset : home;
    // The name is blanked on the expected side because the fields read back from the form are
    // compared without one.
    QCOMPARE(FFixture->ShownFields(), expected.Named(QString()));
}

void TestPresets::unreadableFile_changesRefusedFileKept()
{
    // Root reads every file, so the file that cannot be read is a link to itself.
    QVERIFY(QFile::link(iniPath(), iniPath()));
    auto form = openForm();
    QTRY_COMPARE(FFixture->Boxes().Texts().size(), 1);
    QVERIFY2(FFixture->Boxes().Texts().at(0).startsWith(QStringLiteral("ファイル ") + iniPath()
                                                        + QStringLiteral(" は開けません。")),
             qPrintable(FFixture->Boxes().Texts().at(0)));
    QVERIFY(form->isVisible());
    QCOMPARE(form->windowTitle(), QStringLiteral("SignalNowの設定"));
    fillFields(home);
    form->ui()->menuAdd->trigger();
    QTRY_COMPARE(FFixture->Boxes().Texts().size(), 2);
    QCOMPARE(
        FFixture->Boxes().Texts().at(1),
        QStringLiteral("プリセットのファイル %1 を読み込めなかったため、プリセットは変更できません。").arg(iniPath()));
    // The refused preset must not appear in the list either. A failed write is handled
    // differently: there the preset stays in the list.
    QCOMPARE(list(*form)->topLevelItemCount(), 0);
    closeForm();
    QCOMPARE(FFixture->Boxes().Texts().size(), 2);
    // The link still points to itself, so neither the refused add nor the close replaced it with a
    // new file.
    QCOMPARE(QFileInfo(iniPath()).symLinkTarget(), QFileInfo(iniPath()).absoluteFilePath());
}

void TestPresets::unwritableFolder_errorShownAtClose()
{
    // The executable's folder is a regular file here: nothing can be created in it.
    const QString blocker = FFixture->ProgramFolder() + QStringLiteral("/blocker");
    {
        QFile out(blocker);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("x");
    }
    // Passes the regular file as the executable's folder, so the preset file's path runs through
    // something that is not a folder.
    auto form = openForm(blocker);
    fillFields(home);
    form->ui()->menuAdd->trigger();
    // Told at once; the preset stays in the list, and the close tries again.
    QTRY_COMPARE(FFixture->Boxes().Texts().size(), 1);
    QCOMPARE(list(*form)->topLevelItemCount(), 1);
    closeForm();
    // One message comes from the add and one from the close, and both must start with the same
    // text naming the file.
    QCOMPARE(FFixture->Boxes().Texts().size(), 2);
    for (const QString& text : FFixture->Boxes().Texts()) {
        QVERIFY2(text.startsWith(QStringLiteral("ファイル \"") + blocker
                                 + QStringLiteral("/CurrentPlace.ini\" を作成できません。")),
                 qPrintable(text));
    }
}

void TestPresets::fullDisk_changeToldProgramGoesOn()
{
    // The executable's folder on a small file system of its own, filled up.
    const TSmallFileSystem fileSystem(FFixture->ProgramFolder());
    if (!fileSystem.Mounted()) {
        QSKIP(qPrintable(fileSystem.SkipReason()));
    }
    // Written before the disk is filled, while there is still room for it.
    writeIni(Cp932(PresetSection(0, home)));
    const QString fillerPath = FFixture->ProgramFolder() + QStringLiteral("/filler");
    QVERIFY(TSmallFileSystem::Fill(fillerPath));
    auto form = openForm();
    fillFields(office);
    form->ui()->menuAdd->trigger();
    QTRY_COMPARE(FFixture->Boxes().Texts().size(), 1);
    QCOMPARE(FFixture->Boxes().Texts().at(0),
             QStringLiteral("ファイル \"%1\" を作成できません。ディスクの空き容量が足りません。").arg(iniPath()));
    // The failed save must leave the earlier file whole, not cut short or empty.
    QCOMPARE(readIni(), Cp932(PresetSection(0, home)));
    // The program goes on: the preset is in the list, and once there is room the next change
    // writes both.
    QCOMPARE(list(*form)->topLevelItemCount(), 2);
    QVERIFY(QFile::remove(fillerPath));
    select(*form, 0);
    fillFields(harbour);
    // Overwrites the first row, but the save writes the whole list. That is how the office, which
    // could not be saved earlier, reaches the file as section 1.
    form->ui()->MenuOverwrite->trigger();
    QCOMPARE(readIni(), Cp932(PresetSection(0, harbour.Named(home.Name)) + PresetSection(1, office.Named(unnamed))));
    closeForm();
    // Still the one message from the full disk: neither the later overwrite nor the close reported
    // anything.
    QCOMPARE(FFixture->Boxes().Texts().size(), 1);
}

// The generated moc file is included below because the class with Q_OBJECT is defined in this
// source file and not in a header.
PELMOR_GUI_TEST_MAIN(TestPresets)
#include "TestPresets.moc"
