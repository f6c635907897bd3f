// The real program's end: asked by the system (SIGTERM) or closed by the window manager, it
// closes its form as the user would, saves the presets and ends with exit code 0.

#include <QProcess>
#include <QTest>

#include "tests/app/ProgramWindows.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestFiles.h"

class TestProgramEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void endsWithZero_presetsSaved_data();
    void endsWithZero_presetsSaved();
};

void TestProgramEnd::endsWithZero_presetsSaved_data()
{
    QTest::addColumn<bool>("byWindowManager");
    QTest::newRow("SIGTERM") << false;
    QTest::newRow("the window manager's close") << true;
}

void TestProgramEnd::endsWithZero_presetsSaved()
{
    QFETCH(bool, byWindowManager);
    const TProgramRun run;
    // A section of a preset that is no longer in the list: the save at the end drops it.
    const QString presets = run.FilesFolder() + QStringLiteral("/CurrentPlace.ini");
    WriteBytes(presets, "[CP0]\r\nName=home\r\nLongitude=139.7\r\nLatitude=35.7\r\n\r\n[CP3]\r\nName=old\r\n");
    QProcess program;
    program.setProcessEnvironment(run.Environment());
    program.start(QStringLiteral(PELMOR_EXECUTABLE), TProgramRun::OfflineArguments());
    QVERIFY(program.waitForStarted());
    // The browser has started (after the form's first paint): its widgets are part of what the
    // end takes down.
    QTRY_VERIFY_WITH_TIMEOUT(TProgramRun::EngineRunsBelow(program.processId()), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!ShownWindowsOf(program.processId()).isEmpty(), 30000);

    QString ended;
    if (byWindowManager) {
        // Qt holds a close back as user input while the program waits on the page with input
        // shut out, and at times never takes it: the close is sent again, as a user clicks again.
        for (int attempt = 0; attempt < 10 && program.state() != QProcess::NotRunning; ++attempt) {
            QVERIFY(CloseWindowsOf(program.processId()) || program.state() == QProcess::NotRunning);
            program.waitForFinished(3000);
        }
        if (program.state() != QProcess::NotRunning) {
            ended = TProgramRun::EndAndCheck(program);
            QFAIL(qPrintable(QStringLiteral("the window manager's close did not end the program; ") + ended));
        }
        ended = TProgramRun::CheckEnded(program);
    } else {
        ended = TProgramRun::EndAndCheck(program);
    }
    QVERIFY2(ended.isEmpty(), qPrintable(ended + u'\n' + QString::fromUtf8(program.readAllStandardError())));
    const QByteArray saved = ReadBytes(presets);
    QVERIFY2(saved.contains("Name=home") && !saved.contains("[CP3]"), saved.constData());
}

QTEST_MAIN(TestProgramEnd)
#include "TestProgramEnd.moc"
