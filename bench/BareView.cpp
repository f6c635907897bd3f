// The yardstick of the map's start: a bare browser view showing the page the tool writes, loaded
// in one go. It prints "ready" when the page's first position report arrives (its
// external.Caption, caught by a one-line stand-in for the host object) and stays up for the given
// milliseconds (memory sampling).
#include "map/MapPage.h"
#include "map/WebEngineSetup.h"

#include <QApplication>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <cstdio>

namespace {
class TReportPage : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;
    int Linger = 0;

protected:
    bool javaScriptPrompt(const QUrl&, const QString& msg, const QString&, QString* result) override
    {
        if (msg.startsWith(QLatin1String("p:")) && !FDone) {
            FDone = true;
            std::puts("ready");
            std::fflush(stdout);
            QTimer::singleShot(Linger, qApp, &QCoreApplication::quit);
        }
        result->clear();
        return true;
    }

private:
    bool FDone = false;
};
} // namespace

int main(int argc, char* argv[])
{
    PrepareWebEngineEnvironment();
    QApplication application(argc, argv);
    QWebEngineView view;
    auto* page = new TReportPage(&view);
    page->Linger = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 0;
    QWebEngineScript external;
    external.setInjectionPoint(QWebEngineScript::DocumentCreation);
    external.setWorldId(QWebEngineScript::MainWorld);
    external.setSourceCode(QStringLiteral("window.external = {set Caption(v) { prompt(String(v)); }};"));
    page->scripts().insert(external);
    view.setPage(page);
    view.resize(705, 451);
    view.setHtml(MapPageText());
    view.show();
    return QApplication::exec();
}
