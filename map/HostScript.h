#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

// The script put into the map page's window at document creation: it makes window.external a
// host object. Each read of window.external asks the host for a new host object (the page's
// GetExternal); each member access is sent to the host synchronously through window.prompt with
// a marked message, so an assignment returns only after the host has handled it. Host objects
// the script drops are given back to the host when the engine collects them.

// The mark that starts every message of the script to the host.
inline constexpr char16_t HostMessagePrefix[] = u"\u0001pelmor-host:";

// Longest message text the engine passes through prompt() whole; longer messages are sent in
// pieces.
inline constexpr int HostMessageLimit = 10240;

// The script's text. token: the browser's secret, which every message carries, so that only
// this script (and not another frame or a page that merely imitates the mark) reaches the host.
QString HostScriptSource(const QString& token);

// ---- The host's side of the channel ----------------------------------------------------------

class TAutoObjectDispatch;
class QJsonValue;

// Makes the object the page sees as window.external (a wrapper; the channel wraps it in a
// dispatcher that owns it).
using TExternalFactory = std::function<QObject*()>;

// The host's end of the page's messages: checks the mark and the token, joins the pieces, and
// resolves and invokes the named members on the host objects that the script holds. Free of
// widgets and of the browser, so that any text can be fed to it.
class THostChannel
{
    Q_DISABLE_COPY_MOVE(THostChannel)

public:
    explicit THostChannel(QString token);
    ~THostChannel();

    const QString& Token() const { return FToken; }
    void SetExternalFactory(TExternalFactory factory);

    // One text the page passed to prompt(). Nothing when it is no host message (the page's own
    // prompt); a null text when the message is refused (wrong token, or not from the page the
    // host wrote: fromOwnDocument false); else the answer for the script.
    std::optional<QString> Receive(QStringView prompt, bool fromOwnDocument);

    // Host objects the page's script holds right now.
    int HostObjectCount() const { return int(FHostObjects.size()); }
    // True while a call of the page's script into the host runs; the page waits for it.
    bool InHostCall() const { return FHostCallDepth > 0; }
    // Gives every host object back: the window that held them is gone.
    void ReleaseHostObjects();

    // Longest message (its pieces added up) that the channel takes; no page of ours sends one.
    static constexpr qsizetype MaxMessage = 16 * 1024 * 1024;

private:
    QJsonObject HandleMessage(const QString& text);
    QJsonObject GetExternal();
    TAutoObjectDispatch* FindHostObject(int id) const;
    int AddHostObject(TAutoObjectDispatch* dispatch);
    QVariant ToHostValue(const QJsonValue& value) const;
    QJsonObject ToScriptValue(const QVariant& value);

    QString FToken;
    TExternalFactory FExternalFactory;
    QString FPendingMessage;
    bool FMessageTooLong = false;
    QHash<int, TAutoObjectDispatch*> FHostObjects; // one reference each
    int FNextHostId = 1;
    int FHostCallDepth = 0;
};
