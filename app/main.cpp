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
    QApplication application(argc, argv);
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

    // Only the number of arguments chooses the window mode; the browser engine's own switches
    // (after --webEngineArgs) are not the user's.
    QStringList arguments = QApplication::arguments().mid(1);
    const qsizetype engineArgs = arguments.indexOf(QStringLiteral("--webEngineArgs"));
    if (engineArgs >= 0) {
        arguments = arguments.mid(0, engineArgs);
    }
    TPelmorForm form(arguments);
    QObject::connect(&instance, &TSingleInstance::ActivationRequested, &form, [&form] { BringToFront(&form); });
    form.show();
    return QApplication::exec();
}
