// The yardstick of the start-up benchmark: a bare browser view showing a trivial page. It prints
// "ready" when the page has loaded and stays up for the given milliseconds (memory sampling).
#include "map/WebEngineSetup.h"

#include <QApplication>
#include <QTimer>
#include <QWebEngineView>

#include <cstdio>

int main(int argc, char* argv[])
{
    PrepareWebEngineEnvironment();
    QApplication application(argc, argv);
    const int linger = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 0;
    QWebEngineView view;
    view.resize(705, 451);
    QObject::connect(&view, &QWebEngineView::loadFinished, &view, [linger] {
        std::puts("ready");
        std::fflush(stdout);
        QTimer::singleShot(linger, qApp, &QCoreApplication::quit);
    });
    view.setHtml(QStringLiteral("<!DOCTYPE html><html><body><p>trivial</p></body></html>"));
    view.show();
    return QApplication::exec();
}
