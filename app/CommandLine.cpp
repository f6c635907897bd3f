#include "app/CommandLine.h"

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
