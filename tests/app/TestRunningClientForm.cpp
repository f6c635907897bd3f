// The running client through the real form: stand-in processes of an edition started here, the
// question before "設定更新", the check boxes' tooltips, and a written file changed back by
// another process after the write.
#include "ui_PelmorForm.h"

#include "app/PelmorUnit.h"
#include "common/ErrorLog.h"
#include "settings/ClientPlaceWatcher.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "tests/TestSupport.h"
#include "tests/support/ClientSettingFile.h"
#include "tests/support/FormFixture.h"
#include "tests/support/TestFiles.h"

namespace {
// The client's settings file as each test first finds it. The tests compare against these bytes to
// tell whether an edition's file was written or left alone.
const QByteArray settingBefore = ClientSettingBefore().Utf8();
// A third place, neither the one in settingBefore nor the one the form writes: 135.5 becomes
// 141.35 and 34.6 becomes 43.06. QByteArray::replace changes its own object, hence the copy of the
// constant.
const QByteArray settingElsewhere = QByteArray(settingBefore).replace("135.5", "141.35").replace("34.6", "43.06");

const QString designedLabel1 = QStringLiteral("必ずSignalNowExpress/Professionalを事前に終了させてください。");

enum TStandInKind
{
    skNative, // a copy of sleep named after the edition
    skWine,   // sleep whose first argument is the edition's Windows path, as Wine shows it
};
} // namespace

class TestRunningClientForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void runningEdition_askedBeforeWriting_data();
    void runningEdition_askedBeforeWriting();
    void toolTips_sayWhichEditionRuns();
    void toolTips_nameTheFileInUse_andWhichEditionRuns();
    void changedBackAfterWriting_askedOnce_data();
    void changedBackAfterWriting_askedOnce();

private:
    TPelmorForm* makeForm();
    // Starts a stand-in of the edition; its process id, or 0 when it could not start.
    qint64 startStandIn(TAppType appType, TStandInKind kind);
    // The check box's tooltip as it shows when the pointer rests on it.
    static QString hoverToolTip(QWidget* box);
    // The six values the edition's file holds, joined with "|".
    static QString values(TAppType appType);

    std::unique_ptr<TFormFixture> FFixture;
    std::unique_ptr<QTemporaryDir> FStandInDir;
    // Owns the processes started by startStandIn(), in the order of starting; back() is the
    // latest. The pointers are needed because a QProcess can be neither copied nor moved when the
    // vector grows.
    std::vector<std::unique_ptr<QProcess>> FStandIns;
};

void TestRunningClientForm::init()
{
    FFixture = std::make_unique<TFormFixture>();
    FStandInDir = std::make_unique<QTemporaryDir>();
}

void TestRunningClientForm::cleanup()
{
    for (const std::unique_ptr<QProcess>& standIn : FStandIns) {
        standIn->kill();
        standIn->waitForFinished();
    }
    FStandIns.clear();
    FFixture.reset();
    FStandInDir.reset();
}

TPelmorForm* TestRunningClientForm::makeForm()
{
    // The form comes from the fixture as a reference, so no test deletes it. cleanup() drops the
    // fixture, and the pointer must not be used after that.
    return &FFixture->MakeFilled(ChiyodaPlace());
}

// The edition is recognised by how its process looks, so the work here is to give a harmless sleep
// the right name. The process goes into FStandIns before the wait for its command line, so
// cleanup() ends it even when that wait runs out and 0 is returned.
qint64 TestRunningClientForm::startStandIn(TAppType appType, TStandInKind kind)
{
    auto process = std::make_unique<QProcess>();
    const QString edition = EditionName(appType);
    if (kind == skNative) {
        const QString copy = FStandInDir->filePath(edition);
        const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
        // QFile::copy refuses to overwrite, so a copy already made for this edition is used again.
        if (!QFile::exists(copy) && (sleep.isEmpty() || !QFile::copy(sleep, copy))) {
            return 0;
        }
        QFile::setPermissions(copy, QFile::permissions(sleep) | QFile::ExeOwner);
        // Sleeping for 300 seconds is far longer than a row waits for anything, yet the process
        // still ends by itself if cleanup() never gets to run.
        process->start(copy, {QStringLiteral("300")});
    } else {
        const QString windowsPath = QStringLiteral("C:\\Program Files\\%1\\%1.exe").arg(edition);
        // With bash -c, the argument after the script becomes $0, and exec -a makes that the name
        // sleep runs under. exec keeps the process id, so the id taken below and the later kill()
        // both reach sleep itself.
        process->start(QStringLiteral("bash"),
                       {QStringLiteral("-c"), QStringLiteral("exec -a \"$0\" sleep 300"), windowsPath});
    }
    if (!process->waitForStarted()) {
        return 0;
    }
    const qint64 id = process->processId();
    FStandIns.push_back(std::move(process));
    // Until bash has replaced itself, the process is bash: wait for the command line Wine shows.
    const auto shown = [id, kind] {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(id));
        return kind == skNative || (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().startsWith("C:\\"));
    };
    const QDeadlineTimer deadline(5000);
    while (!shown() && !deadline.hasExpired()) {
        QTest::qWait(10);
    }
    // Looked at once more, as the loop also ends when the five seconds are over.
    return shown() ? id : 0;
}

// sendEvent delivers the event before it returns, so a text that the form sets while handling the
// hover is already in place when toolTip() is read. Reading the property alone could give the text
// of an earlier moment.
QString TestRunningClientForm::hoverToolTip(QWidget* box)
{
    QHelpEvent event(QEvent::ToolTip, QPoint(2, 2), box->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(box, &event);
    return box->toolTip();
}

// Comparing these values instead of the bytes leaves the rest of the file out of the comparison.
// The string is null when ReadSettingValues gives nothing.
QString TestRunningClientForm::values(TAppType appType)
{
    const std::optional<TSettingValuesRec> v = ReadSettingValues(appType);
    return v ? QStringList{v->Lon, v->Lat, v->AreaCode, v->Amp, v->Pref, v->City}.join(u'|') : QString();
}

void TestRunningClientForm::runningEdition_askedBeforeWriting_data()
{
    QTest::addColumn<QString>("standIns");  // which run, and how: "E" Express, "P" Professional; "w" as under Wine
    QTest::addColumn<bool>("express");      // ticked
    QTest::addColumn<bool>("professional"); // ticked
    QTest::addColumn<bool>("writeAnyway");
    QTest::addColumn<QStringList>("asked"); // the editions asked about, in turn
    QTest::addColumn<QString>("note");
    const QString express = QStringLiteral("SignalNowExpress");
    const QString professional = QStringLiteral("SignalNowProfessional");
    QTest::newRow("a copy of sleep named SignalNowExpress, Express ticked, Cancel: nothing written")
        << "E" << true << false << false << QStringList{express} << QString();
    QTest::newRow("Wine's Express, both ticked, Cancel: neither written")
        << "Ew" << true << true << false << QStringList{express} << QString();
    QTest::newRow("Wine's Express, both ticked, written anyway: both written, Express to be restarted")
        << "Ew" << true << true << true << QStringList{express}
        << QStringLiteral("書き込みました（SignalNowExpress は再起動が必要）");
    QTest::newRow("Professional natively, written anyway")
        << "P" << false << true << true << QStringList{professional}
        << QStringLiteral("書き込みました（SignalNowProfessional は再起動が必要）");
    // A Cancel ends the whole update: Professional is neither asked about nor written, although it
    // is ticked too.
    QTest::newRow("both running, both ticked, Cancel at the first: not asked further")
        << "EwPw" << true << true << false << QStringList{express} << QString();
    QTest::newRow("both running, both written anyway")
        << "EwP" << true << true << true << QStringList{express, professional}
        << QStringLiteral("書き込みました（両方の版とも再起動が必要）");
    // The question depends on the ticked editions, not on the running ones. Nothing is asked here,
    // so the write goes ahead although writeAnyway is false.
    QTest::newRow("Express running, only Professional ticked: not asked")
        << "Ew" << false << true << false << QStringList()
        << QStringLiteral("SignalNowProfessional に書き込みました。");
}

void TestRunningClientForm::runningEdition_askedBeforeWriting()
{
    QFETCH(QString, standIns);
    QFETCH(bool, express);
    QFETCH(bool, professional);
    QFETCH(bool, writeAnyway);
    QFETCH(QStringList, asked);
    QFETCH(QString, note);
    FFixture->PutSetting(apExpress, settingBefore);
    FFixture->PutSetting(apProfessional, settingBefore);
    const bool expressRuns = standIns.contains(u'E');
    const bool professionalRuns = standIns.contains(u'P');
    if (expressRuns) {
        // For "EwP", the E and the P start both editions; "Ew" is found, so Express runs as under
        // Wine, while "Pw" is not, so Professional runs natively.
        QVERIFY(startStandIn(apExpress, standIns.contains(QStringLiteral("Ew")) ? skWine : skNative) != 0);
    }
    if (professionalRuns) {
        QVERIFY(startStandIn(apProfessional, standIns.contains(QStringLiteral("Pw")) ? skWine : skNative) != 0);
    }
    auto form = makeForm();
    Ui::PelmorForm* ui = form->ui();
    ui->ExpressCheckBox->setChecked(express);
    ui->ProfessionalCheckBox->setChecked(professional);
    FFixture->Boxes().SetAnswer(writeAnyway ? QMessageBox::Yes : QMessageBox::NoButton); // no answer: the default
    ui->BtnUpdateSetting->click();

    QCOMPARE(FFixture->Boxes().Texts().size(), asked.size());
    for (qsizetype i = 0; i < asked.size(); ++i) {
        const QString question = FFixture->Boxes().Texts().at(i);
        const QString& edition = asked.at(i);
        QVERIFY2(question.startsWith(edition + QStringLiteral(" は実行中です。")), qPrintable(question));
        QVERIFY2(
            question.contains(
                edition + QStringLiteral(" は終了するときに、起動中に使っていた設定で設定ファイルを上書きします。")),
            qPrintable(question));
        QCOMPARE(FFixture->Boxes().Titles().at(i), QStringLiteral("SignalNow 設定ツール"));
        QCOMPARE(FFixture->Boxes().Buttons().at(i), QStringLiteral("キャンセル|書き込む"));
        QCOMPARE(FFixture->Boxes().Defaults().at(i), QStringLiteral("キャンセル"));
    }
    // Without a question there is nothing to refuse. After one, a single answer decides for all
    // the ticked editions, since the boxes are given the same answer each time.
    const bool written = asked.isEmpty() || writeAnyway;
    // Checks both directions: a ticked edition's file must change when the write went ahead, and
    // an unticked one must keep its bytes even then.
    QCOMPARE(FFixture->ReadSetting(apExpress) != settingBefore, written && express);
    QCOMPARE(FFixture->ReadSetting(apProfessional) != settingBefore, written && professional);
    QCOMPARE(ShownUpdateNote(*form), note);
    // The note has one line under the buttons: it must show whole.
    const auto* noteLabel = form->findChild<QLabel*>(QStringLiteral("UpdateNoteLabel"));
    QVERIFY2(noteLabel->fontMetrics().horizontalAdvance(note) <= noteLabel->contentsRect().width(), qPrintable(note));
    // The designed warning stays as it is; the running editions are said at their check boxes.
    QCOMPARE(ui->Label1->text(), designedLabel1);
    // Read without a hover, so the text must already be there after the click. It follows the
    // running edition, ticked or not.
    QCOMPARE(ui->ExpressCheckBox->toolTip().contains(QStringLiteral("SignalNowExpress は実行中です。")), expressRuns);
    QCOMPARE(ui->ProfessionalCheckBox->toolTip().contains(QStringLiteral("SignalNowProfessional は実行中です。")),
             professionalRuns);
}

void TestRunningClientForm::toolTips_sayWhichEditionRuns()
{
    FFixture->PutSetting(apExpress, settingBefore);
    auto form = makeForm();
    Ui::PelmorForm* ui = form->ui();
    QCOMPARE(hoverToolTip(ui->ExpressCheckBox), QString());
    QCOMPARE(hoverToolTip(ui->ProfessionalCheckBox), QString());
    // Started after the form was made and hovered over once, so the tooltip has to follow the
    // processes as they are at the hover, not as they were when the form was built.
    QVERIFY(startStandIn(apProfessional, skWine) != 0);
    QCOMPARE(hoverToolTip(ui->ExpressCheckBox), QString());
    QCOMPARE(hoverToolTip(ui->ProfessionalCheckBox),
             QStringLiteral("SignalNowProfessional は実行中です。終了するときに設定ファイルを上書きするため、"
                            "設定を更新する前に終了してください。"));
    QCOMPARE(ui->Label1->text(), designedLabel1);
    // Ended: the tooltip goes with it.
    FStandIns.back()->kill();
    // Until the ended process has been waited for, it can still be listed by the system, and the
    // next hover might find it.
    FStandIns.back()->waitForFinished();
    QCOMPARE(hoverToolTip(ui->ProfessionalCheckBox), QString());
}

void TestRunningClientForm::toolTips_nameTheFileInUse_andWhichEditionRuns()
{
    FFixture->PutSetting(apExpress, settingBefore);
    auto form = makeForm();
    // The browser engine starts after the form's first paint, so the hold has to be set before
    // show().
    form->HoldMapStart(true);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    Ui::PelmorForm* ui = form->ui();
    const QString expressFile =
        QStringLiteral("設定ファイル: %1\n右クリックで別のファイルを選べます。").arg(FFixture->SettingPath(apExpress));
    const QString professionalNone =
        QStringLiteral("設定ファイルが見つかりません。右クリックして、ファイルを選べます。");
    QCOMPARE(hoverToolTip(ui->ExpressCheckBox), expressFile);
    QVERIFY(startStandIn(apExpress, skWine) != 0);
    QCOMPARE(hoverToolTip(ui->ExpressCheckBox),
             expressFile
                 + QStringLiteral("\n\nSignalNowExpress は実行中です。終了するときに設定ファイルを上書きするため、"
                                  "設定を更新する前に終了してください。"));
    // No file was put in place for Professional, and Express running must not alter its text.
    QCOMPARE(hoverToolTip(ui->ProfessionalCheckBox), professionalNone);
}

void TestRunningClientForm::changedBackAfterWriting_askedOnce_data()
{
    QTest::addColumn<int>("appType");
    QTest::addColumn<bool>("writeAgain");
    QTest::addColumn<QString>("written"); // the written place as the question names it
    QTest::newRow("Express, No: the client's place stays")
        << int(apExpress) << false << QStringLiteral("東京都２３区（350）、経度 139.7、緯度 35.7、地盤増幅率 1.23");
    QTest::newRow("Express, Yes: written again")
        << int(apExpress) << true << QStringLiteral("東京都２３区（350）、経度 139.7、緯度 35.7、地盤増幅率 1.23");
    QTest::newRow("Professional, Yes: written again in the Tokyo datum")
        << int(apProfessional) << true << QStringLiteral("東京都２３区（350）、経度 139.7、緯度 35.7、地盤増幅率 1.23");
}

void TestRunningClientForm::changedBackAfterWriting_askedOnce()
{
    QFETCH(int, appType);
    QFETCH(bool, writeAgain);
    QFETCH(QString, written);
    const auto edition = TAppType(appType);
    FFixture->PutSetting(edition, settingBefore);
    auto form = makeForm();
    (edition == apExpress ? form->ui()->ExpressCheckBox : form->ui()->ProfessionalCheckBox)->setChecked(true);
    form->ui()->BtnUpdateSetting->click();
    QCOMPARE(FFixture->Boxes().Texts(), QStringList());
    const QByteArray afterWrite = FFixture->ReadSetting(edition);
    QVERIFY(afterWrite != settingBefore);
    const QString valuesAfterWrite = values(edition);
    auto* watcher = form->findChild<TClientPlaceWatcher*>(QStringLiteral("ClientPlaceWatcher"));
    QVERIFY(watcher != nullptr);
    // Set up before the other process writes, so that the signal for that change is not missed.
    QSignalSpy seen(watcher, &TClientPlaceWatcher::FileChanged);

    // The client exits and writes its old place back.
    const QByteArray clientsPlace =
        edition == apExpress ? settingBefore
                             : QByteArray(settingBefore).replace("135.5", "135.4967").replace("34.6", "34.6035");
    // Must be set before the event loop runs again: the question comes up while QTRY_COMPARE below
    // is waiting, and is answered there.
    FFixture->Boxes().SetAnswer(writeAgain ? QMessageBox::Yes : QMessageBox::NoButton);
    QVERIFY(FFixture->OtherProcessWrites(edition, clientsPlace));
    QTRY_COMPARE(FFixture->Boxes().Texts().size(), 1);
    const QString question = FFixture->Boxes().Texts().at(0);
    const QString name = EditionName(edition);
    QVERIFY2(question.startsWith(
                 name + QStringLiteral(" の設定ファイルが、書き込んだ場所とは別の場所に書き換えられました。")),
             qPrintable(question));
    // The line break at the end makes sure that nothing follows the amplification on this line.
    QVERIFY2(question.contains(QStringLiteral("書き込んだ場所: ") + written + u'\n'), qPrintable(question));
    QVERIFY2(question.contains(QStringLiteral("現在の場所: 石狩地方北部（100）、経度 ")), qPrintable(question));
    QVERIFY2(question.endsWith(QStringLiteral("書き込んだ場所をもう一度書き込みますか？")), qPrintable(question));
    // No by default (in Japanese once Qt's catalogue is loaded, as the program does).
    const QString byDefault = FFixture->Boxes().Defaults().at(0);
    QVERIFY2(byDefault.contains(QStringLiteral("No")) || byDefault.contains(QStringLiteral("いいえ")),
             qPrintable(byDefault));

    if (writeAgain) {
        // The second write happens in the course of the event loop, so it is waited for. The six
        // values must be those of the first write.
        QTRY_COMPARE(values(edition), valuesAfterWrite);
        QCOMPARE(ShownUpdateNote(*form), QStringLiteral("%1 に書き込みました。").arg(name));
        return;
    }
    QCOMPARE(FFixture->ReadSetting(edition), clientsPlace);
    // Asked once for the write: a further change is seen, not asked about.
    QTRY_VERIFY(!seen.isEmpty());
    // Counted only after the first change has been signalled, so that the wait below needs a
    // signal beyond those already seen.
    const qsizetype changes = seen.size();
    QVERIFY(FFixture->OtherProcessWrites(edition, settingElsewhere));
    // Without this wait the count of boxes could be checked before the watcher had noticed the
    // change, and would then prove nothing.
    QTRY_VERIFY(seen.size() > changes);
    QCOMPARE(FFixture->Boxes().Texts().size(), 1);
}

PELMOR_GUI_TEST_MAIN(TestRunningClientForm)
#include "TestRunningClientForm.moc"
