// The yardstick of the form's first paint: a plain Widgets window of the form's size, started as
// the tool is. It prints "painted" once its first frame is painted and stays up for the given
// milliseconds.
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {
class TFirstPaint : public QObject
{
public:
    explicit TFirstPaint(int linger)
        : FLinger(linger)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !FDone) {
            FDone = true;
            const int linger = FLinger;
            // Once the frame has been flushed to the screen.
            QTimer::singleShot(0, qApp, [linger] {
                std::puts("painted");
                std::fflush(stdout);
                QTimer::singleShot(linger, qApp, &QCoreApplication::quit);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    int FLinger;
    bool FDone = false;
};
} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const int linger = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 0;
    QWidget window;
    window.setFixedSize(705, 451);
    TFirstPaint firstPaint(linger);
    window.installEventFilter(&firstPaint);
    window.show();
    return QApplication::exec();
}
