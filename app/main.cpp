#include "app/CommandLine.h"
#include "app/ErrorBox.h"
#include "app/JapaneseTexts.h"
#include "app/PelmorUnit.h"
#include "app/SingleInstance.h"
#include "map/WebEngineSetup.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[])
{
    PrepareWebEngineEnvironment();
    // Only the number of the user's arguments chooses the window mode; Qt is given none of them,
    // so that no option of its own (-reverse mirrors the form, -style changes its look) is taken
    // from what the user typed.
    TCommandLine commandLine(argc, argv);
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
    QObject::connect(&instance, &TSingleInstance::ActivationRequested, &form, [&form] { BringToFront(&form); });
    form.show();
    return QApplication::exec();
}
