// The command line as the program splits it between itself and Qt. This test's main makes its
// application object the way the program's main does, and ctest also starts it with Qt's own
// options (-reverse, -style windows): Qt must take none of them, and the form must count them.

#include "ui_PelmorForm.h"

#include "app/CommandLine.h"
#include "app/PelmorUnit.h"

#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QStyle>

#include "tests/TestSupport.h"
#include "tests/support/FormFixture.h"

class TestCommandLine : public QObject
{
    Q_OBJECT

public:
    // argv: the command line this process was started with; commandLine: as main split it.
    TestCommandLine(int argc, char* argv[], const TCommandLine& commandLine)
        : FStartedWith(argv + 1, argv + argc)
        , FCommandLine(commandLine)
    {
    }

private Q_SLOTS:
    void split_data();
    void split();
    void startedWith_argumentsCountedNoneTakenByQt();
    void request_data();
    void request();
    void helpAndVersion_printedWithoutADisplay_data();
    void helpAndVersion_printedWithoutADisplay();

private:
    std::vector<const char*> FStartedWith;
    const TCommandLine& FCommandLine;
};

void TestCommandLine::split_data()
{
    QTest::addColumn<QByteArrayList>("given");   // after the program's path
    QTest::addColumn<QStringList>("arguments");  // the program's
    QTest::addColumn<QByteArrayList>("toolkit"); // after the program's path
    QTest::newRow("none") << QByteArrayList{} << QStringList{} << QByteArrayList{};
    QTest::newRow("-reverse is the user's argument, not Qt's option")
        << QByteArrayList{"-reverse"} << QStringList{u"-reverse"_qs} << QByteArrayList{};
    QTest::newRow("Qt's options anywhere are the user's")
        << QByteArrayList{"x", "-style", "windows", "-platform", "offscreen"}
        << QStringList{u"x"_qs, u"-style"_qs, u"windows"_qs, u"-platform"_qs, u"offscreen"_qs} << QByteArrayList{};
    QTest::newRow("the browser engine's switches go to Qt only")
        << QByteArrayList{"a", "--webEngineArgs", "--no-sandbox"} << QStringList{u"a"_qs}
        << QByteArrayList{"--webEngineArgs", "--no-sandbox"};
    QTest::newRow("a single empty argument is kept (it counts as none)")
        << QByteArrayList{""} << QStringList{QString()} << QByteArrayList{};
    QTest::newRow("text in the system's encoding")
        << QByteArrayList{"\xE6\x9D\xB1\xE4\xBA\xAC"} << QStringList{u"東京"_qs} << QByteArrayList{};
}

void TestCommandLine::split()
{
    QFETCH(QByteArrayList, given);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArrayList, toolkit);
    QByteArrayList storage{"/opt/pelmor/Pelmor"};
    storage += given;
    std::vector<char*> argv;
    for (QByteArray& argument : storage) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    TCommandLine commandLine(int(storage.size()), argv.data());
    QCOMPARE(commandLine.Arguments(), arguments);
    QByteArrayList seenByQt;
    for (int i = 0; i < commandLine.ToolkitArgc(); ++i) {
        seenByQt.append(commandLine.ToolkitArgv()[i]);
    }
    QCOMPARE(seenByQt, QByteArrayList{"/opt/pelmor/Pelmor"} + toolkit);
    QCOMPARE(commandLine.ToolkitArgv()[commandLine.ToolkitArgc()], nullptr);
}

void TestCommandLine::startedWith_argumentsCountedNoneTakenByQt()
{
    TFormFixture fixture(TFormFixture::TBoxes::bxLeftOpen);
    QStringList given;
    for (const char* argument : FStartedWith) {
        given.append(QString::fromLocal8Bit(argument));
    }
    // Qt took no option: nothing is mirrored, the style is not the one asked for on the line.
    QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    if (given.contains(u"-style"_qs)) {
        QVERIFY2(QApplication::style()->name() != given.value(given.indexOf(u"-style"_qs) + 1),
                 qPrintable(QApplication::style()->name()));
    }
    QCOMPARE(QCoreApplication::arguments().mid(1), QStringList());

    // The form counts what the user gave.
    QCOMPARE(FCommandLine.Arguments(), given);
    TPelmorForm& form = fixture.Make(std::nullopt, FCommandLine.Arguments());
    form.HoldMapStart(true);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const bool frameless = !given.isEmpty() && !given.first().isEmpty();
    QCOMPARE(form.windowFlags().testFlag(Qt::FramelessWindowHint), frameless);
    QCOMPARE(form.ui()->Button1->isVisible(), !frameless);
    QCOMPARE(form.layoutDirection(), Qt::LeftToRight);
    // The map panel stays on the left.
    QVERIFY(form.ui()->Base->x() < form.ui()->GroupBox4->x());
}

void TestCommandLine::request_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("request");
    const int window = int(TCommandLineRequest::crWindow);
    const int help = int(TCommandLineRequest::crHelp);
    const int version = int(TCommandLineRequest::crVersion);
    QTest::newRow("none") << QStringList{} << window;
    QTest::newRow("other arguments only count")
        << QStringList{u"-reverse"_qs, u"-hv"_qs, u"x"_qs, u"--helpful"_qs, u"-help"_qs} << window;
    QTest::newRow("--help") << QStringList{u"--help"_qs} << help;
    QTest::newRow("-h among others") << QStringList{u"x"_qs, u"-h"_qs, u"-style"_qs} << help;
    QTest::newRow("--help-all") << QStringList{u"--help-all"_qs} << help;
    QTest::newRow("--version") << QStringList{u"--version"_qs} << version;
    QTest::newRow("-v") << QStringList{u"-v"_qs} << version;
    QTest::newRow("the first one wins") << QStringList{u"--version"_qs, u"--help"_qs} << version;
    QTest::newRow("an option's value is not read for another option") << QStringList{u"--help=x"_qs} << window;
    QTest::newRow("after -- nothing is an option") << QStringList{u"--"_qs, u"--help"_qs} << window;
}

void TestCommandLine::request()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, request);
    QCOMPARE(int(RequestOf(arguments)), request);
}

void TestCommandLine::helpAndVersion_printedWithoutADisplay_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QStringList>("printed");
    QTest::newRow("--help") << u"--help"_qs
                            << QStringList{u"Usage: "_qs, u"SignalNow 設定ツール"_qs, u"--help"_qs, u"--version"_qs};
    QTest::newRow("--version") << u"--version"_qs << QStringList{QStringLiteral("pelmor " PELMOR_VERSION "\n")};
}

void TestCommandLine::helpAndVersion_printedWithoutADisplay()
{
    QFETCH(QString, argument);
    QFETCH(QStringList, printed);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A text console: no display, no platform chosen; a window would abort the program.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(PELMOR_EXECUTABLE), {argument});
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    const QString output = QString::fromUtf8(program.readAllStandardOutput());
    for (const QString& text : printed) {
        QVERIFY2(output.contains(text), qPrintable(output));
    }
}

int main(int argc, char* argv[])
{
    PrepareWebEngineEnvironment();
    // As the program's main does.
    TCommandLine commandLine(argc, argv);
    QApplication app(commandLine.ToolkitArgc(), commandLine.ToolkitArgv());
    InstallMessageBox();
    TestCommandLine test(argc, argv, commandLine);
    QTEST_SET_MAIN_SOURCE_PATH
    // The test runner is given none of the arguments either: they are the test's input.
    return QTest::qExec(&test, 1, argv);
}

#include "TestCommandLine.moc"
