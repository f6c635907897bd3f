#include "app/CommandLine.h"
#include "app/ErrorBox.h"
#include "app/JapaneseTexts.h"
#include "app/PelmorUnit.h"
#include "app/SingleInstance.h"
#include "common/Platform.h"
#include "map/WebEngineSetup.h"

#include <QApplication>
#include <QIcon>
#include <QSocketNotifier>

#include <cstdio>

namespace {
// Asked by the system to end (SIGTERM, as at log-out), the program closes its windows as the user
// would: the presets are saved and it ends with 0.
void CloseOnEndRequest(int handle, QObject* context)
{
    if (handle < 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(handle, QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [handle] {
        TakeEndRequests(handle);
        QApplication::closeAllWindows();
    });
}
} // namespace

int main(int argc, char* argv[])
{
    // From the start: a request that comes before the form is there waits for it.
    const int endRequests = WatchEndRequests();
    PrepareWebEngineEnvironment();
    // Only the number of the user's arguments chooses the window mode; Qt is given none of them,
    // so that no option of its own (-reverse mirrors the form, -style changes its look) is taken
    // from what the user typed.
    TCommandLine commandLine(argc, argv);
    if (const TCommandLineRequest request = RequestOf(commandLine.Arguments());
        request != TCommandLineRequest::crWindow) {
        // Printed without a window, and without a display: a text console has none.
        QCoreApplication console(commandLine.ToolkitArgc(), commandLine.ToolkitArgv());
        QCoreApplication::setApplicationName(QStringLiteral("pelmor"));
        QCoreApplication::setApplicationVersion(QStringLiteral(PELMOR_VERSION));
        const QByteArray text = RequestText(request).toLocal8Bit();
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    QApplication application(commandLine.ToolkitArgc(), commandLine.ToolkitArgv());
    // The name chooses the user's data folder (QStandardPaths::AppDataLocation); the desktop
    // file name lets the desktop match the window to its entry and icon.
    QApplication::setApplicationName(QStringLiteral("Pelmor"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.pelmor.Pelmor"));
    QApplication::setWindowIcon(PelmorIcon());
    LoadQtTranslations(application);

    TSingleInstance instance;
    if (!instance.Claim()) {
        return 0;
    }
    InstallMessageBox();
    InstallBusyCursor();

    TPelmorForm form(commandLine.Arguments());
    QObject::connect(&instance, &TSingleInstance::ActivationRequested, &form, [&form] {
        BringToFront(&form);
    });
    CloseOnEndRequest(endRequests, &form);
    form.show();
    return QApplication::exec();
}
