/*
 * Runs a local event loop for waits, and keeps one shared busy callback that a scope object calls
 * with true, then false.
 */
#include "common/NestedWait.h"

TNestedWait::TNestedWait(QEventLoop::ProcessEventsFlags flags)
    : FFlags(flags)
{
}

void TNestedWait::Wake()
{
    FLoop.quit();
}

bool TNestedWait::Until(const std::function<bool()>& done)
{
    // Asked before each run: a condition that already holds starts no loop, and a needless wake
    // only waits again.
    while (!done()) {
        if (FLoop.exec(FFlags) != 0) {
            break; // the application is shutting down
        }
    }
    return done();
}

namespace {
TBusyHandler& currentBusyHandler()
{
    static TBusyHandler handler;
    return handler;
}
} // namespace

TBusyHandler SetBusyHandler(TBusyHandler handler)
{
    TBusyHandler previous = std::move(currentBusyHandler());
    currentBusyHandler() = std::move(handler);
    return previous;
}

TBusyScope::TBusyScope()
{
    if (currentBusyHandler()) {
        currentBusyHandler()(true);
    }
}

TBusyScope::~TBusyScope()
{
    if (currentBusyHandler()) {
        currentBusyHandler()(false);
    }
}
