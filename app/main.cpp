#include "app/ErrorBox.h"
#include "app/PelmorUnit.h"
#include "map/WebEngineSetup.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    PrepareWebEngineEnvironment();
    QApplication application(argc, argv);
    InstallMessageBox();

    // Only the number of arguments chooses the window mode; the browser engine's own switches
    // (after --webEngineArgs) are not the user's.
    QStringList arguments = QApplication::arguments().mid(1);
    const qsizetype engineArgs = arguments.indexOf(QStringLiteral("--webEngineArgs"));
    if (engineArgs >= 0) {
        arguments = arguments.mid(0, engineArgs);
    }
    TPelmorForm form(arguments);
    form.show();
    return QApplication::exec();
}
