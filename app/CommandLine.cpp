#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstring>

namespace {
// From here on the arguments are the browser engine's (Qt WebEngine reads them there).
constexpr char engineArgumentsMark[] = "--webEngineArgs";
} // namespace

TCommandLine::TCommandLine(int argc, char* argv[])
{
    if (argc > 0) {
        FToolkitArgv.push_back(argv[0]);
    }
    bool engine = false;
    for (int i = 1; i < argc; ++i) {
        engine = engine || std::strcmp(argv[i], engineArgumentsMark) == 0;
        if (engine) {
            FToolkitArgv.push_back(argv[i]);
        } else {
            FArguments.append(QString::fromLocal8Bit(argv[i]));
        }
    }
    FToolkitArgc = int(FToolkitArgv.size());
    // argv ends with a null pointer, as the toolkit's own parsing expects.
    FToolkitArgv.push_back(nullptr);
}

namespace {
// Qt's parser, for the usage it prints: the usage and version options, and what the other
// arguments do.
struct TParser
{
    QCommandLineParser Parser;

    TParser()
    {
        Parser.addHelpOption();
        Parser.addVersionOption();
        Parser.setApplicationDescription(
            QStringLiteral("SignalNow 設定ツール: 緊急地震速報クライアント SignalNow の現在地を設定します。\n"
                           "ほかの引数を 1 つ以上付けて起動すると、枠とタイトルバーのないウィンドウで開きます"
                           "（引数の内容は使いません）。"));
    }
};
} // namespace

TCommandLineRequest RequestOf(const QStringList& arguments)
{
    // Whole arguments only, not the parser's reading of them: it would read "-reverse" as -r -e -v
    // and so on, and every argument but these goes on only counting.
    static const QStringList help{QStringLiteral("-h"), QStringLiteral("--help"), QStringLiteral("--help-all")};
    static const QStringList version{QStringLiteral("-v"), QStringLiteral("--version")};
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--")) {
            break; // the end of the options, as usual
        }
        if (help.contains(argument)) {
            return TCommandLineRequest::crHelp;
        }
        if (version.contains(argument)) {
            return TCommandLineRequest::crVersion;
        }
    }
    return TCommandLineRequest::crWindow;
}

QString RequestText(TCommandLineRequest request)
{
    switch (request) {
    case TCommandLineRequest::crHelp:
        return TParser().Parser.helpText();
    case TCommandLineRequest::crVersion:
        return QStringLiteral("%1 %2\n").arg(QCoreApplication::applicationName(),
                                             QCoreApplication::applicationVersion());
    case TCommandLineRequest::crWindow:
        break;
    }
    return {};
}
