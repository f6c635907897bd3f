// The real program's start on standard error: quiet, unless PELMOR_ENGINE_LOG asks for the browser
// engine's logging.

#include "map/WebEngineSetup.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "tests/support/ProgramRun.h"

class TestQuietStart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void standardErrorAtStart_data();
    void standardErrorAtStart();
};

void TestQuietStart::standardErrorAtStart_data()
{
    QTest::addColumn<QString>("engineLog"); // PELMOR_ENGINE_LOG; null: not set
    QTest::addColumn<bool>("logged");
    QTest::newRow("quiet by default") << QString() << false;
    QTest::newRow("PELMOR_ENGINE_LOG=0 stays quiet") << QStringLiteral("0") << false;
    QTest::newRow("PELMOR_ENGINE_LOG=1 asks for the engine's logging") << QStringLiteral("1") << true;
}

void TestQuietStart::standardErrorAtStart()
{
    QFETCH(QString, engineLog);
    QFETCH(bool, logged);
    const TProgramRun run;
    QProcessEnvironment env = run.Environment();
    // As a user starts it: none of the test run's own logging rules.
    env.remove(QStringLiteral("QT_LOGGING_RULES"));
    env.remove(QString::fromLatin1(engineLogVariable));
    if (!engineLog.isNull()) {
        env.insert(QString::fromLatin1(engineLogVariable), engineLog);
    }
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(PELMOR_EXECUTABLE), TProgramRun::OfflineArguments());
    QVERIFY(program.waitForStarted());
    QByteArray errors;
    // The engine starts right after the form's first paint and writes its set-up, if at all, before
    // the map's page gets a renderer.
    QVERIFY(QTest::qWaitFor(
        [&] {
            return TProgramRun::RendererRunsBelow(program.processId());
        },
        30000));
    if (logged) {
        QVERIFY(QTest::qWaitFor(
            [&] {
                errors += program.readAllStandardError();
                return errors.contains("Init Parameters");
            },
            15000));
    }
    const QString ended = TProgramRun::EndAndCheck(program);
    errors += program.readAllStandardError();
    QVERIFY2(ended.isEmpty(), qPrintable(ended + u'\n' + QString::fromUtf8(errors)));

    QCOMPARE(errors.contains("GL Type"), logged);
    if (!logged) {
        // Nothing at all, but the note that the sandbox is off, which Qt WebEngine gives when
        // run as root (CI).
        // Chromium's own reports of a fault it meets (a GPU command buffer it could not make on a
        // loaded machine) are not the set-up dump, and the program leaves Chromium's switches
        // alone: they are left out here.
        static const QRegularExpression chromiumReport(QStringLiteral(R"(^\[\d+:\d+:\d+/\d+\.\d+:(ERROR|WARNING):)"));
        QStringList lines = QString::fromUtf8(errors).split(u'\n', Qt::SkipEmptyParts);
        lines.removeAll(QStringLiteral("Sandboxing disabled by user."));
        lines.removeIf([](const QString& line) {
            return chromiumReport.match(line).hasMatch();
        });
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join(u'\n')));
    }
}

QTEST_MAIN(TestQuietStart)
#include "TestQuietStart.moc"
