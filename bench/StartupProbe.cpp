// The tool as its entry starts it. It prints "painted" once the form's first frame is painted and
// "ready" when the map page's first position report has reached the longitude box, just before
// that "windows <n>": how many native windows the form had from its first show on (1 when it was
// never remade); then it stays up for the given milliseconds (memory sampling).
#include "app/ErrorBox.h"
#include "app/PelmorUnit.h"
#include "map/WebEngineSetup.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QTimer>

#include <cstdio>

namespace {
void Say(const char* line)
{
    std::puts(line);
    std::fflush(stdout);
}

class TFirstPaint : public QObject
{
public:
    int Windows = 1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WinIdChange && FDone) {
            ++Windows;
        }
        if (event->type() == QEvent::Paint && !FDone) {
            FDone = true;
            // Once the frame has been flushed to the screen (before the form's own follow-up).
            QTimer::singleShot(0, qApp, [] {
                Say("painted");
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool FDone = false;
};
} // namespace

int main(int argc, char* argv[])
{
    PrepareWebEngineEnvironment();
    QApplication application(argc, argv);
    InstallMessageBox();
    const int linger = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 0;
    TPelmorForm form(QStringList{});
    TFirstPaint firstPaint;
    form.installEventFilter(&firstPaint);
    auto* longitude = form.findChild<QLineEdit*>(QStringLiteral("LongitudeBox"));
    QObject::connect(longitude, &QLineEdit::textChanged, &form, [linger, &firstPaint](const QString& text) {
        static bool done = false;
        if (done || text.isEmpty()) {
            return;
        }
        done = true;
        Say(QStringLiteral("windows %1").arg(firstPaint.Windows).toLatin1().constData());
        Say("ready");
        QTimer::singleShot(linger, qApp, &QCoreApplication::quit);
    });
    form.show();
    return QApplication::exec();
}
