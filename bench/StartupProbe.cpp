// The tool as its entry starts it, printing "ready" when the map page's first position report
// has reached the longitude box, then staying up for the given milliseconds (memory sampling).
#include "app/ErrorBox.h"
#include "app/PelmorUnit.h"
#include "map/WebEngineSetup.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    PrepareWebEngineEnvironment();
    QApplication application(argc, argv);
    InstallMessageBox();
    const int linger = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 0;
    TPelmorForm form(QStringList{});
    auto* longitude = form.findChild<QLineEdit*>(QStringLiteral("LongitudeBox"));
    QObject::connect(longitude, &QLineEdit::textChanged, &form, [linger](const QString& text) {
        static bool done = false;
        if (done || text.isEmpty()) {
            return;
        }
        done = true;
        std::puts("ready");
        std::fflush(stdout);
        QTimer::singleShot(linger, qApp, &QCoreApplication::quit);
    });
    form.show();
    return QApplication::exec();
}
