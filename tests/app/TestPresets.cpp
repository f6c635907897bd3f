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
#include "tests/support/TestAppData.h"

namespace {
// One section as the program writes it.
QString section(int index, const QStringList& values)
{
    static const QStringList keys{QStringLiteral("Name"),
                                  QStringLiteral("Longitude"),
                                  QStringLiteral("Latitude"),
                                  QStringLiteral("Address"),
                                  QStringLiteral("PrefName"),
                                  QStringLiteral("CityName"),
                                  QStringLiteral("AreaName"),
                                  QStringLiteral("AreaCode"),
                                  QStringLiteral("Amplification")};
    QString text = QStringLiteral("[CP%1]\r\n").arg(index);
    for (int i = 0; i < keys.size(); ++i) {
        text += keys.at(i) + u'=' + values.value(i) + QStringLiteral("\r\n");
    }
    return text + QStringLiteral("\r\n");
}

const QStringList home{QStringLiteral("自宅"),
                       QStringLiteral("139.7"),
                       QStringLiteral("35.7"),
                       QStringLiteral("東京都新宿区西新宿２丁目"),
                       QStringLiteral("東京都"),
                       QStringLiteral("新宿区"),
                       QStringLiteral("東京都２３区"),
                       QStringLiteral("350"),
                       QStringLiteral("1.5")};
const QStringList office{QStringLiteral("会社"),
                         QStringLiteral("135.5"),
                         QStringLiteral("34.7"),
                         QStringLiteral("大阪府大阪市北区"),
                         QStringLiteral("大阪府"),
                         QStringLiteral("大阪市北区"),
                         QStringLiteral("大阪府北部"),
                         QStringLiteral("550"),
                         QStringLiteral("2.1")};
const QStringList harbour{QStringLiteral("港"),
                          QStringLiteral("130.4"),
                          QStringLiteral("33.6"),
                          QStringLiteral("福岡県福岡市"),
                          QStringLiteral("福岡県"),
                          QStringLiteral("福岡市"),
                          QStringLiteral("福岡県福岡"),
                          QStringLiteral("700"),
                          QStringLiteral("1.2")};
// The office without its latitude: overwriting with it or showing its details does nothing.
const QStringList officeWithoutLatitude = [] {
    QStringList values = office;
    values[2].clear();
    return values;
}();
} // namespace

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
    QString iniPath() const { return FExeDir->filePath(QStringLiteral("CurrentPlace.ini")); }
    void writeIni(const QByteArray& bytes) const;
    QByteArray readIni() const;
    std::unique_ptr<TPelmorForm> openForm(const QString& exeDir = QString(),
                                          const QString& programDir = QString()) const;
    static QTreeWidget* list(TPelmorForm& form) { return form.ui()->ListView1; }
    static void select(TPelmorForm& form, int row);
    static void fillFields(TPelmorForm& form, const QStringList& values);
    static QLineEdit* startRenaming(TPelmorForm& form);

    std::unique_ptr<TTestAppData> FAppData;
    std::unique_ptr<QTemporaryDir> FExeDir;
    std::unique_ptr<TBoxCloser> FBoxes;
};

void TestPresets::init()
{
    FAppData = std::make_unique<TTestAppData>();
    FExeDir = std::make_unique<QTemporaryDir>();
    FBoxes = std::make_unique<TBoxCloser>();
}

void TestPresets::cleanup()
{
    FBoxes.reset();
    FAppData.reset();
    FExeDir.reset();
}

void TestPresets::writeIni(const QByteArray& bytes) const
{
    QFile out(iniPath());
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(bytes);
}

QByteArray TestPresets::readIni() const
{
    QFile in(iniPath());
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

std::unique_ptr<TPelmorForm> TestPresets::openForm(const QString& exeDir, const QString& programDir) const
{
    TFormSettings settings = TestFormSettings(exeDir.isEmpty() ? FExeDir->path() : exeDir);
    if (!programDir.isEmpty()) {
        settings.ProgramFolder = programDir;
    }
    auto form = std::make_unique<TPelmorForm>(QStringList{}, settings);
    form->show();
    return form;
}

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
    const bool opened = QTest::qWaitFor([&] {
        return (editor = list(form)->viewport()->findChild<QLineEdit*>()) != nullptr;
    });
    return opened ? editor : nullptr;
}

// Fills the eight detail fields from the values of a preset (the name is not a field).
void TestPresets::fillFields(TPelmorForm& form, const QStringList& values)
{
    Ui::PelmorForm* ui = form.ui();
    ui->LongitudeBox->setText(values.value(1));
    ui->LatitudeBox->setText(values.value(2));
    ui->AddressBox->setText(values.value(3));
    ui->PrefBox->setText(values.value(4));
    ui->CityBox->setText(values.value(5));
    ui->AreaNameBox->setText(values.value(6));
    ui->AreaCodeBox->setText(values.value(7));
    ui->AmplificationBox->setText(values.value(8));
}

void TestPresets::load_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("captions");
    QTest::newRow("a header written [cp0] is found")
        << Cp932(section(0, home).replace(QStringLiteral("[CP0]"), QStringLiteral("[cp0]")))
        << QStringList{QStringLiteral("自宅")};
    QTest::newRow("an empty [CP0] is no preset; [CP1] is read")
        << Cp932(QStringLiteral("[CP0]\r\n\r\n") + section(1, office)) << QStringList{QStringLiteral("会社")};
    QTest::newRow("UTF-8 without a mark holding 茨城県稲敷郡 (valid code page 932 as well)")
        << QByteArray("[CP0]\r\nName=\xE8\x8C\xA8\xE5\x9F\x8E\xE7\x9C\x8C\xE7\xA8\xB2\xE6\x95\xB7\xE9\x83\xA1\r\n")
        << QStringList{QStringLiteral("茨城県稲敷郡")};
    QTest::newRow("UTF-8 with a mark is read")
        << QByteArray("\xEF\xBB\xBF") + section(0, office).toUtf8() << QStringList{QStringLiteral("会社")};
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
    QCOMPARE(FBoxes->Texts(), QStringList());
}

void TestPresets::load_everySectionInOrder_saveRenumbers()
{
    // Keys in another order and case, and a key the program does not know: the save writes the
    // nine keys in their order.
    const QString first = QStringLiteral("[CP0]\r\namplification=1.5\r\nName=自宅\r\nLongitude=139.7\r\n"
                                         "Latitude=35.7\r\nAddress=東京都新宿区西新宿２丁目\r\nPrefName=東京都\r\n"
                                         "CityName=新宿区\r\nAreaName=東京都２３区\r\nAreaCode=350\r\nColour=red\r\n");
    writeIni(Cp932(first + section(1, office) + section(3, harbour)));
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
    form.reset();
    QCOMPARE(FBoxes->Texts(), QStringList());
    QCOMPARE(readIni(), Cp932(section(0, home) + section(1, office) + section(2, harbour)));
}

void TestPresets::noFileNoPreset_noFileAfterClose()
{
    auto form = openForm();
    QCOMPARE(list(*form)->topLevelItemCount(), 0);
    form.reset();
    QVERIFY(!QFileInfo::exists(iniPath()));
    QCOMPARE(FBoxes->Texts(), QStringList());
}

void TestPresets::deleteAll_sticksAcrossRestart()
{
    writeIni(Cp932(section(0, home) + section(1, office)));
    auto form = openForm();
    QCOMPARE(list(*form)->topLevelItemCount(), 2);
    select(*form, 1);
    form->ui()->MenuDelete->trigger();
    QCOMPARE(list(*form)->topLevelItemCount(), 1);
    QCOMPARE(list(*form)->topLevelItem(0)->text(0), QStringLiteral("自宅"));
    QCOMPARE(readIni(), Cp932(section(0, home)));
    select(*form, 0);
    form->ui()->MenuDelete->trigger();
    QCOMPARE(list(*form)->topLevelItemCount(), 0);
    QCOMPARE(readIni(), QByteArray());
    form->ui()->MenuDelete->trigger(); // nothing selected: nothing happens
    form.reset();
    QVERIFY(QFileInfo::exists(iniPath()));
    QCOMPARE(readIni(), QByteArray());
    auto again = openForm();
    QCOMPARE(list(*again)->topLevelItemCount(), 0);
    QCOMPARE(FBoxes->Texts(), QStringList());
}

void TestPresets::addThenDeleteOnly_freshStart_leavesNoFile()
{
    auto form = openForm();
    fillFields(*form, home);
    form->ui()->menuAdd->trigger();
    QCOMPARE(list(*form)->topLevelItemCount(), 1);
    QVERIFY(QFileInfo::exists(iniPath()));
    select(*form, 0);
    form->ui()->MenuDelete->trigger();
    QCOMPARE(list(*form)->topLevelItemCount(), 0);
    // The folder is as it was found, at once and after closing.
    QVERIFY(!QFileInfo::exists(iniPath()));
    form.reset();
    QVERIFY(!QFileInfo::exists(iniPath()));
    QCOMPARE(FBoxes->Texts(), QStringList());
}

void TestPresets::presetsBesideProgram_readCopiedToldOnce()
{
    // The program's folder holds the presets; the program keeps its files elsewhere (its folder
    // cannot be written, or it is installed).
    QTemporaryDir programDir;
    const QString beside = programDir.filePath(QStringLiteral("CurrentPlace.ini"));
    const QByteArray presets = Cp932(section(0, home) + section(1, office));
    {
        QFile out(beside);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(presets);
    }
    auto form = openForm(QString(), programDir.path());
    QCOMPARE(list(*form)->topLevelItemCount(), 2);
    QCOMPARE(list(*form)->topLevelItem(1)->text(0), QStringLiteral("会社"));
    // Copied as it was into the files folder, and said so once.
    QCOMPARE(readIni(), presets);
    QTRY_COMPARE(FBoxes->Texts().size(), 1);
    QVERIFY2(FBoxes->Texts().at(0).contains(beside) && FBoxes->Texts().at(0).contains(iniPath()),
             qPrintable(FBoxes->Texts().at(0)));
    // A change is saved to the copy; the file beside the program stays as it was.
    fillFields(*form, harbour);
    form->ui()->menuAdd->trigger();
    QStringList added = harbour;
    added[0] = QStringLiteral("名無し");
    QCOMPARE(readIni(), Cp932(section(0, home) + section(1, office) + section(2, added)));
    form.reset();

    // From then on the copy is read, without a word.
    auto again = openForm(QString(), programDir.path());
    QCOMPARE(list(*again)->topLevelItemCount(), 3);
    again.reset();
    QCOMPARE(FBoxes->Texts().size(), 1);
    QFile original(beside);
    QVERIFY(original.open(QIODevice::ReadOnly));
    QCOMPARE(original.readAll(), presets);
}

void TestPresets::change_savedAtOnce_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("saved");
    QStringList added = office;
    added[0] = QStringLiteral("名無し");
    QStringList overwritten = office;
    overwritten[0] = home.at(0);
    QStringList renamed = home;
    renamed[0] = QStringLiteral("新しい名前");
    QTest::newRow("add") << "add" << Cp932(section(0, home) + section(1, harbour) + section(2, added));
    QTest::newRow("overwrite") << "overwrite" << Cp932(section(0, overwritten) + section(1, harbour));
    QTest::newRow("delete") << "delete" << Cp932(section(0, harbour));
    QTest::newRow("rename") << "rename" << Cp932(section(0, renamed) + section(1, harbour));
}

void TestPresets::change_savedAtOnce()
{
    QFETCH(QString, action);
    QFETCH(QByteArray, saved);
    writeIni(Cp932(section(0, home) + section(1, harbour)));
    auto form = openForm();
    fillFields(*form, office);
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
        QTRY_VERIFY(list(*form)->viewport()->findChild<QLineEdit*>() == nullptr);
    }
    // Written before the form is closed.
    QCOMPARE(readIni(), saved);
    form.reset();
    QCOMPARE(readIni(), saved);
    QCOMPARE(FBoxes->Texts(), QStringList());
}

// The child of killedRightAfterChange_presetsKept: the real form, one preset added, then it
// waits to be killed.
void TestPresets::childAddsPresetAndWaits()
{
    const QString exeDir = qEnvironmentVariable("PELMOR_KILLED_CHILD");
    if (exeDir.isEmpty()) {
        QSKIP("runs only as the child process of killedRightAfterChange_presetsKept");
    }
    auto form = openForm(exeDir);
    fillFields(*form, office);
    form->ui()->menuAdd->trigger();
    std::printf("added\n");
    std::fflush(stdout);
    QTest::qWait(60000);
    QFAIL("not killed");
}

void TestPresets::killedRightAfterChange_presetsKept()
{
    writeIni(Cp932(section(0, home)));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PELMOR_KILLED_CHILD"), FExeDir->path());
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("childAddsPresetAndWaits")});
    QVERIFY(child.waitForStarted());
    QByteArray output;
    QTRY_VERIFY_WITH_TIMEOUT((output += child.readAllStandardOutput()).contains("added"), 60000);
    child.kill(); // SIGKILL: no close, no destructor
    QVERIFY(child.waitForFinished());
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QStringList added = office;
    added[0] = QStringLiteral("名無し");
    QCOMPARE(readIni(), Cp932(section(0, home) + section(1, added)));
    auto form = openForm();
    QCOMPARE(list(*form)->topLevelItemCount(), 2);
    QCOMPARE(list(*form)->topLevelItem(1)->text(1), office.at(1));
}

void TestPresets::add_data()
{
    QTest::addColumn<int>("emptyField");
    QTest::addColumn<bool>("added");
    QTest::newRow("all four needed fields filled: added") << -1 << true;
    QTest::newRow("empty amplification: nothing") << 8 << false;
    QTest::newRow("empty area code: nothing") << 7 << false;
    QTest::newRow("empty longitude: nothing") << 1 << false;
    QTest::newRow("empty latitude: nothing") << 2 << false;
    QTest::newRow("empty address, prefecture and area name do not matter") << 3 << true;
}

void TestPresets::add()
{
    QFETCH(int, emptyField);
    QFETCH(bool, added);
    auto form = openForm();
    QStringList values = home;
    if (emptyField >= 0) {
        values[emptyField].clear();
    }
    fillFields(*form, values);
    form->ui()->menuAdd->trigger();
    QTreeWidget* presets = list(*form);
    QCOMPARE(presets->topLevelItemCount(), added ? 1 : 0);
    if (added) {
        const QTreeWidgetItem* row = presets->topLevelItem(0);
        QCOMPARE(row->text(0), QStringLiteral("名無し"));
        QCOMPARE(row->text(1), values.at(1));
        QCOMPARE(row->text(4), values.at(8));
        QVERIFY(!row->isSelected());
        QVERIFY(presets->viewport()->findChild<QLineEdit*>() == nullptr);
    }
    QCOMPARE(FBoxes->Texts(), QStringList());
}

void TestPresets::add_savedFileExactBytes()
{
    auto form = openForm();
    fillFields(*form, home);
    form->ui()->menuAdd->trigger();
    fillFields(*form,
               QStringList{QString(),
                           QStringLiteral("-1e-7"),
                           QStringLiteral("0"),
                           QString(),
                           QString(),
                           QString(),
                           QString(),
                           QStringLiteral("1"),
                           QStringLiteral("2")});
    form->ui()->menuAdd->trigger();
    QCOMPARE(list(*form)->topLevelItemCount(), 2);
    form.reset();
    QStringList first = home;
    first[0] = QStringLiteral("名無し");
    QCOMPARE(readIni(),
             Cp932(section(0, first)
                   + section(1,
                             QStringList{QStringLiteral("名無し"),
                                         QStringLiteral("-1e-7"),
                                         QStringLiteral("0"),
                                         QString(),
                                         QString(),
                                         QString(),
                                         QString(),
                                         QStringLiteral("1"),
                                         QStringLiteral("2")})));
}

void TestPresets::overwrite_keepsName_data()
{
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QStringList>("stored");
    QStringList emptyAmp = office;
    emptyAmp[7].clear();
    emptyAmp[8].clear();
    QStringList officeNamedHome = office;
    officeNamedHome[0] = home.at(0);
    QStringList emptyAmpNamedHome = emptyAmp;
    emptyAmpNamedHome[0] = home.at(0);
    QTest::newRow("every field but the name is replaced") << true << office << officeNamedHome;
    QTest::newRow("empty area code and amplification are stored empty") << true << emptyAmp << emptyAmpNamedHome;
    QTest::newRow("an empty latitude: nothing") << true << officeWithoutLatitude << home;
    QTest::newRow("no row selected: nothing") << false << office << home;
}

void TestPresets::overwrite_keepsName()
{
    QFETCH(bool, selected);
    QFETCH(QStringList, fields);
    QFETCH(QStringList, stored);
    writeIni(Cp932(section(0, home)));
    auto form = openForm();
    if (selected) {
        select(*form, 0);
    }
    fillFields(*form, fields);
    form->ui()->MenuOverwrite->trigger();
    const QTreeWidgetItem* row = list(*form)->topLevelItem(0);
    QCOMPARE((QStringList{row->text(0), row->text(1), row->text(2), row->text(3), row->text(4)}),
             (QStringList{stored.at(0), stored.at(1), stored.at(2), stored.at(6), stored.at(8)}));
    form.reset();
    QCOMPARE(readIni(), Cp932(section(0, stored)));
}

void TestPresets::rename_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("stored");
    QTest::newRow("spaces before and after are dropped") << "  新しい名前  "
                                                         << "新しい名前"
                                                         << "新しい名前";
    QTest::newRow("the ideographic space stays") << "\u3000名前 "
                                                 << "\u3000名前"
                                                 << "\u3000名前";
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
    QTest::newRow("a pasted trailing line break is trimmed") << "自宅\n"
                                                             << "自宅"
                                                             << "自宅";
}

void TestPresets::rename()
{
    QFETCH(QString, typed);
    QFETCH(QString, caption);
    QFETCH(QString, stored);
    writeIni(Cp932(section(0, home)));
    auto form = openForm();
    QTreeWidget* presets = list(*form);
    QLineEdit* editor = startRenaming(*form);
    QVERIFY(editor != nullptr);
    QCOMPARE(editor->text(), QStringLiteral("自宅"));
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Backspace);
    editor->insert(typed); // keyClicks takes Latin-1 only
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits the editor's text from a queued call.
    QTRY_VERIFY(presets->viewport()->findChild<QLineEdit*>() == nullptr);
    QCOMPARE(presets->topLevelItem(0)->text(0), caption);
    form.reset();
    QStringList after = home;
    after[0] = stored;
    QCOMPARE(readIni(), Cp932(section(0, after)));
}

void TestPresets::rename_cancelled_changesNothing()
{
    writeIni(Cp932(section(0, home)));
    auto form = openForm();
    QTreeWidget* presets = list(*form);
    form->ui()->MenuEdit->trigger(); // nothing selected: no editor
    QVERIFY(presets->viewport()->findChild<QLineEdit*>() == nullptr);
    QLineEdit* editor = startRenaming(*form);
    QVERIFY(editor != nullptr);
    QTest::keyClicks(editor, QStringLiteral("xyz"));
    QTest::keyClick(editor, Qt::Key_Escape);
    QTRY_VERIFY(presets->viewport()->findChild<QLineEdit*>() == nullptr);
    QCOMPARE(presets->topLevelItem(0)->text(0), QStringLiteral("自宅"));
    form.reset();
    QCOMPARE(readIni(), Cp932(section(0, home)));
}

void TestPresets::rename_emoji_savedAsUtf8WithMark()
{
    writeIni(Cp932(section(0, home)));
    auto form = openForm();
    QLineEdit* editor = startRenaming(*form);
    QVERIFY(editor != nullptr);
    editor->setText(QStringLiteral("家\U0001F3E0"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(list(*form)->topLevelItem(0)->text(0), QStringLiteral("家\U0001F3E0"));
    form.reset();
    QStringList after = home;
    after[0] = QStringLiteral("家\U0001F3E0");
    QCOMPARE(readIni(), QByteArray("\xEF\xBB\xBF") + section(0, after).toUtf8());

    auto again = openForm();
    QCOMPARE(list(*again)->topLevelItem(0)->text(0), after.at(0));
}

void TestPresets::details_data()
{
    QTest::addColumn<QStringList>("preset");
    QTest::addColumn<bool>("mapLinkage");
    QTest::addColumn<bool>("filled");
    QStringList notANumber = office;
    notANumber[1] = QStringLiteral("東経135.5");
    QTest::newRow("map linkage off: only the fields are filled") << office << false << true;
    QTest::newRow("a longitude that is not a number: fields filled, map not moved") << notANumber << true << true;
    QTest::newRow("an empty latitude: nothing") << officeWithoutLatitude << true << false;
}

void TestPresets::details()
{
    QFETCH(QStringList, preset);
    QFETCH(bool, mapLinkage);
    QFETCH(bool, filled);
    writeIni(Cp932(section(0, preset)));
    auto form = openForm();
    fillFields(*form, home);
    form->ui()->CheckBox1->setChecked(mapLinkage);
    select(*form, 0);
    form->ui()->MenuDetails->trigger();
    // No script ran: the browser would have been asked, and any failure shown.
    QCOMPARE(FBoxes->Texts(), QStringList());
    const QStringList expected = filled ? preset : home;
    Ui::PelmorForm* ui = form->ui();
    const QStringList shown{ui->LongitudeBox->text(),
                            ui->LatitudeBox->text(),
                            ui->AddressBox->text(),
                            ui->PrefBox->text(),
                            ui->CityBox->text(),
                            ui->AreaNameBox->text(),
                            ui->AreaCodeBox->text(),
                            ui->AmplificationBox->text()};
    QCOMPARE(shown, expected.mid(1));
}

void TestPresets::unreadableFile_changesRefusedFileKept()
{
    // Root reads every file, so the file that cannot be read is a link to itself.
    QVERIFY(QFile::link(iniPath(), iniPath()));
    auto form = openForm();
    QTRY_COMPARE(FBoxes->Texts().size(), 1);
    QVERIFY2(
        FBoxes->Texts().at(0).startsWith(QStringLiteral("ファイル ") + iniPath() + QStringLiteral(" は開けません。")),
        qPrintable(FBoxes->Texts().at(0)));
    QVERIFY(form->isVisible());
    QCOMPARE(form->windowTitle(), QStringLiteral("SignalNowの設定"));
    fillFields(*form, home);
    form->ui()->menuAdd->trigger();
    QTRY_COMPARE(FBoxes->Texts().size(), 2);
    QCOMPARE(
        FBoxes->Texts().at(1),
        QStringLiteral("プリセットのファイル %1 を読み込めなかったため、プリセットは変更できません。").arg(iniPath()));
    QCOMPARE(list(*form)->topLevelItemCount(), 0);
    form.reset();
    QCOMPARE(FBoxes->Texts().size(), 2);
    QCOMPARE(QFileInfo(iniPath()).symLinkTarget(), QFileInfo(iniPath()).absoluteFilePath());
}

void TestPresets::unwritableFolder_errorShownAtClose()
{
    // The executable's folder is a regular file here: nothing can be created in it.
    const QString blocker = FExeDir->filePath(QStringLiteral("blocker"));
    {
        QFile out(blocker);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("x");
    }
    auto form = openForm(blocker);
    fillFields(*form, home);
    form->ui()->menuAdd->trigger();
    // Told at once; the preset stays in the list, and the close tries again.
    QTRY_COMPARE(FBoxes->Texts().size(), 1);
    QCOMPARE(list(*form)->topLevelItemCount(), 1);
    form.reset();
    QCOMPARE(FBoxes->Texts().size(), 2);
    for (const QString& text : FBoxes->Texts()) {
        QVERIFY2(text.startsWith(QStringLiteral("ファイル \"") + blocker
                                 + QStringLiteral("/CurrentPlace.ini\" を作成できません。")),
                 qPrintable(text));
    }
}

void TestPresets::fullDisk_changeToldProgramGoesOn()
{
    // The executable's folder on a small file system of its own, filled up.
    const TSmallFileSystem fileSystem(FExeDir->path());
    if (!fileSystem.Mounted()) {
        QSKIP(qPrintable(fileSystem.SkipReason()));
    }
    writeIni(Cp932(section(0, home)));
    const QString fillerPath = FExeDir->filePath(QStringLiteral("filler"));
    QVERIFY(TSmallFileSystem::Fill(fillerPath));
    auto form = openForm();
    fillFields(*form, office);
    form->ui()->menuAdd->trigger();
    QTRY_COMPARE(FBoxes->Texts().size(), 1);
    QCOMPARE(FBoxes->Texts().at(0),
             QStringLiteral("ファイル \"%1\" を作成できません。ディスクの空き容量が足りません。").arg(iniPath()));
    QCOMPARE(readIni(), Cp932(section(0, home)));
    // The program goes on: the preset is in the list, and once there is room the next change
    // writes both.
    QCOMPARE(list(*form)->topLevelItemCount(), 2);
    QVERIFY(QFile::remove(fillerPath));
    select(*form, 0);
    fillFields(*form, harbour);
    form->ui()->MenuOverwrite->trigger();
    QStringList overwritten = harbour;
    overwritten[0] = home.at(0);
    QStringList added = office;
    added[0] = QStringLiteral("名無し");
    QCOMPARE(readIni(), Cp932(section(0, overwritten) + section(1, added)));
    form.reset();
    QCOMPARE(FBoxes->Texts().size(), 1);
}

PELMOR_GUI_TEST_MAIN(TestPresets)
#include "TestPresets.moc"
