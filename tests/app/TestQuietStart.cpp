// The real program's start on standard error: quiet, unless PELMOR_ENGINE_LOG asks for the browser
// engine's logging.

#include "map/WebEngineSetup.h"
#include "tests/support/ProgramRun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {
// True once the program has started the browser engine: a helper process of the engine runs
// below it (the renderer is forked by the engine's zygote, itself a child of the program).
bool engineRunsBelow(qint64 pid)
{
    const QDir proc(QStringLiteral("/proc"));
    QList<qint64> parents{pid};
    for (int depth = 0; depth < 3 && !parents.isEmpty(); ++depth) {
        QList<qint64> children;
        for (const QString& entry : proc.entryList(QDir::Dirs)) {
            bool number = false;
            const qint64 child = entry.toLongLong(&number);
            QFile stat(proc.filePath(entry + QStringLiteral("/stat")));
            if (!number || !stat.open(QIODevice::ReadOnly)) {
                continue;
            }
            const QByteArray text = stat.readAll();
            const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 1 && parents.contains(fields.at(1).toLongLong())) {
                if (text.contains("(QtWebEngineProc")) {
                    return true;
                }
                children << child;
            }
        }
        parents = children;
    }
    return false;
}
} // namespace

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
    // The engine starts right after the form's first paint; its set-up is then written, if at all.
    QVERIFY(QTest::qWaitFor(
        [&] {
            return engineRunsBelow(program.processId());
        },
        30000));
    QTest::qWait(2000);
    if (logged) {
        QVERIFY(QTest::qWaitFor(
            [&] {
                errors += program.readAllStandardError();
                return errors.contains("Init Parameters");
            },
            15000));
    }
    program.terminate();
    if (!program.waitForFinished(10000)) {
        program.kill();
        program.waitForFinished();
    }
    errors += program.readAllStandardError();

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
        lines.removeIf([](const QString& line) { return chromiumReport.match(line).hasMatch(); });
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join(u'\n')));
    }
}

QTEST_MAIN(TestQuietStart)
#include "TestQuietStart.moc"
