#pragma once

#include <QStringList>

#include <vector>

// The command line, split between the program and the toolkit. The program counts the user's
// arguments (their text is never used). Qt takes its own options (-reverse, -style, -platform,
// ...) out of whatever it is given and acts on them, so it is given none of the user's: only the
// program's path and the browser engine's switches, which follow "--webEngineArgs".
class TCommandLine
{
public:
    TCommandLine(int argc, char* argv[]);

    // The user's arguments, as given: those before "--webEngineArgs".
    const QStringList& Arguments() const { return FArguments; }
    // What the application object is made with; both live as long as this object, which must
    // outlive the application object.
    int& ToolkitArgc() { return FToolkitArgc; }
    char** ToolkitArgv() { return FToolkitArgv.data(); }

private:
    QStringList FArguments;
    std::vector<char*> FToolkitArgv;
    int FToolkitArgc = 0;
};

// What the user's arguments ask for: the window, or only the usage or the version printed on
// standard output, as every GNU and Qt program answers --help and --version.
enum class TCommandLineRequest
{
    crWindow,
    crHelp,    // -h, --help, --help-all
    crVersion, // -v, --version
};

// The first of --help and --version (in their forms above) among arguments; any other argument
// only counts towards the window mode.
TCommandLineRequest RequestOf(const QStringList& arguments);

// What is printed for a request other than crWindow: the usage, or the program's name and version.
QString RequestText(TCommandLineRequest request);
