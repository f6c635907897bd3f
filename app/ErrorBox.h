#pragma once

#include "common/PelmorError.h"

#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <utility>

class QDialog;
class QIcon;
class QWidget;

// Caption of every box the program shows.
QString ApplicationTitle();

// The width a box needs for its caption in the title bar: the caption's text and room for the
// window manager's icon and buttons.
constexpr int captionButtonsRoom = 120;
int CaptionRoom(const QWidget& box);
// Keeps a box at least as wide as its caption needs (CaptionRoom); the toolkit sizes a box to its
// text alone, and a short text cut its caption off ("Signa… 定ツール").
void FitToCaption(QDialog& box);

// The program's icon in every size it is drawn in (also its windows' icon).
QIcon PelmorIcon();

// The default error box: the failure's message, captioned with the application title.
void ShowErrorBox(const QString& message);

// A question with Yes and No, No the default button; true when the user answered Yes.
bool AskYesNo(const QString& text);

// A warning that offers to go on anyway (a button captioned goOnText) or "キャンセル", which is
// the default; true when the user chose to go on.
bool AskGoOnOrCancel(const QString& text, const QString& goOnText);

// Shows plain messages (ShowMessage) in a box with an OK button.
void InstallMessageBox();

// Shows the wait cursor while the program waits for something outside (TBusyScope).
void InstallBusyCursor();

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
