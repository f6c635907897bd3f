#pragma once

#include <QEventLoop>
#include <QObject>

#include <functional>

// A wait that keeps the program's windows painted: the event loop runs until the awaited thing
// holds. Waits nest (what is handled inside may wait again); each ends on its own condition, and
// every one ends when the application quits.
class TNestedWait
{
    Q_DISABLE_COPY_MOVE(TNestedWait)

public:
    explicit TNestedWait(QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);

    // The wait looks at its condition again whenever the sender emits the signal. The connection
    // ends with the wait: a sender that outlives it reaches nothing.
    template <typename Sender, typename Signal> void WakeOn(const Sender* sender, Signal signal)
    {
        QObject::connect(sender, signal, &FLoop, [this] {
            Wake();
        });
    }

    // Looks at the condition again.
    void Wake();

    // Runs the event loop until done() holds or the application quits; returns done().
    bool Until(const std::function<bool()>& done);

private:
    QEventLoop FLoop;
    QEventLoop::ProcessEventsFlags FFlags;
};

// While a wait for something outside runs, the user sees that the program is busy. The
// application installs how (the wait cursor); without it (logic tests) nothing is shown.
using TBusyHandler = std::function<void(bool busy)>;
// Installs the handler and returns the previous one.
TBusyHandler SetBusyHandler(TBusyHandler handler);

// Shows the program busy for its lifetime.
class TBusyScope
{
    Q_DISABLE_COPY_MOVE(TBusyScope)

public:
    TBusyScope();
    ~TBusyScope();
};
