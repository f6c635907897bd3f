#pragma once

#include "app/ErrorBox.h"
#include "common/PelmorError.h"

#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <utility>

// Runs a handler; a failure ends at the error box and the program goes on. Exceptions must not
// cross Qt's event dispatch, so every handler the form connects runs through here.
template <typename F> void Guarded(F&& handler) noexcept
{
    try {
        std::forward<F>(handler)();
    } catch (const EPelmorError& e) {
        ShowErrorBox(e.Message());
    } catch (const std::exception& e) {
        ShowErrorBox(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowErrorBox(QStringLiteral("不明なエラーが発生しました。"));
    }
}

// A slot that runs a handler through Guarded, taking those of the signal's arguments the handler
// takes: connect(sender, signal, context, GuardedSlot(handler)).
template <typename F> struct TGuardedSlot
{
    F Handler;

    template <typename... Args>
    auto operator()(Args&&... args) const
        -> decltype(std::invoke(std::declval<const F&>(), std::forward<Args>(args)...), void())
    {
        Guarded([&] {
            std::invoke(Handler, std::forward<Args>(args)...);
        });
    }
};

template <typename F> TGuardedSlot<F> GuardedSlot(F handler)
{
    return TGuardedSlot<F>{std::move(handler)};
}

// The one way the form's handlers are connected: handler runs through Guarded whenever sender
// emits signal, while context lives.
template <typename Sender, typename Signal, typename Handler>
QMetaObject::Connection ConnectGuarded(const Sender* sender, Signal signal, const QObject* context, Handler handler)
{
    return QObject::connect(sender, signal, context, GuardedSlot(std::move(handler)));
}
