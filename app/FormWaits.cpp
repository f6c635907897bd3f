/*
 * Counts the running waits in FDepth, so that a close asked for meanwhile is remembered and
 * carried out only at depth 0.
 */
#include "app/FormWaits.h"

#include "common/CommonUnit.h"

#include <QTimer>
#include <QWidget>

TFormWaits::TFormWaits(QWidget& form)
    : FForm(form)
{
}

TFormWaits::~TFormWaits() = default;

bool TFormWaits::Run(TNestedWait& wait, std::chrono::milliseconds limit, const std::function<bool()>& done)
{
    TTimeOut timeOut(&FForm);
    timeOut.Start(limit);
    const TBusyScope busy;
    ++FDepth;
    const auto leave = qScopeGuard([this] {
        --FDepth;
    });
    wait.WakeOn(&timeOut, &TTimeOut::TimedOut);
    wait.Until([&] {
        return done() || timeOut.IsTimeOut();
    });
    timeOut.Stop();
    // Asked afresh: a condition met just as time ran out still counts.
    return done();
}

bool TFormWaits::HoldClose()
{
    if (FDepth == 0) {
        return false;
    }
    FCloseRequested = true;
    return true;
}

void TFormWaits::CloseIfRequested()
{
    if (FCloseRequested && FDepth == 0) {
        FCloseRequested = false;
        // Queued, so the form closes after the handler has returned.
        QTimer::singleShot(0, &FForm, &QWidget::close);
    }
}
