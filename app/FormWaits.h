#pragma once

#include "common/NestedWait.h"

#include <QScopeGuard>

#include <chrono>
#include <functional>

class QWidget;

// The form's waits for its map: each bounded, the program shown busy, events handled inside (the
// page's reports come in, and the user may go on, closing the form too). A close asked for while
// a wait runs happens once the handler that waited has ended.
class TFormWaits
{
    Q_DISABLE_COPY_MOVE(TFormWaits)

public:
    explicit TFormWaits(QWidget& form);
    ~TFormWaits();

    // Runs wait until done() holds or limit has passed; true when done() holds. The wait looks
    // again at each signal it was told to wake on (TNestedWait::WakeOn) and when the time is up.
    bool Run(TNestedWait& wait, std::chrono::milliseconds limit, const std::function<bool()>& done);

    // True while a wait runs: closing now would pull the form from under the handler that
    // waits, so the close is kept for later.
    bool HoldClose();
    // For a handler that may wait: a close kept meanwhile happens when the guard ends, on every
    // path out of the handler.
    [[nodiscard]] auto CloseWhenDone()
    {
        return qScopeGuard([this] {
            CloseIfRequested();
        });
    }

private:
    void CloseIfRequested();

    QWidget& FForm;
    int FDepth = 0;
    bool FCloseRequested = false;
};
