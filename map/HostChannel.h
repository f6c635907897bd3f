#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QSet>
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

// Length of the nonce with which the host arms the channel for each page it writes (hex digits).
inline constexpr int HostNonceLength = 32;

// The script's text. token: the browser's secret, which every message carries, so that only
// this script (and not another frame or a page that merely imitates the mark) reaches the host.
// The script defines window.__pelmorArm(nonce), with which the host arms it for the document it
// writes (messages then carry the token and the nonce; once per document), and window.__pelmorArmedWith(nonce),
// which tells whether the document in the window is the one armed with that nonce. Neither can be
// replaced by the page, and neither gives the nonce away.
QString HostScriptSource(const QString& token);

// The script text that arms the channel in the page's window with nonce.
QString ArmHostScript(const QString& nonce);

// ---- The host's side of the channel ----------------------------------------------------------

class TAutoObjectDispatch;
class QJsonValue;

// Makes the object the page sees as window.external (a wrapper; the channel wraps it in a
// dispatcher that owns it).
using TExternalFactory = std::function<QObject*()>;

// The host's end of the page's messages: checks the mark, the token and the nonce of the write,
// joins the pieces, and resolves and invokes the named members on the host objects that the
// script holds, as far as the page's rights allow (AutomationRights.h): this is the page's only
// way into the class model. Free of widgets and of the browser, so that any text can be fed to it.
class THostChannel
{
    Q_DISABLE_COPY_MOVE(THostChannel)

public:
    explicit THostChannel(QString token);
    ~THostChannel();

    const QString& Token() const { return FToken; }
    void SetExternalFactory(TExternalFactory factory);
    // The nonce the host armed the page it wrote with: from now on only messages that carry it
    // are taken (empty: the token alone, as before any write). The objects of the document before
    // are given back.
    void SetDocumentNonce(const QString& nonce);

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

    // Longest message (its pieces added up) that the channel takes. A text the page may hand
    // over is short (MaxPageText), so no message of the page comes near it, even with every
    // character escaped.
    static constexpr qsizetype MaxMessage = 64 * 1024;
    // Most host objects the page's document may hold at once. Each report reads window.external
    // anew and the engine gives a dropped object back only when it collects its garbage, so a
    // stream of reports holds a few hundred at a time; a page that keeps every object it reads
    // meets this cap, and further reads fail with a script error until it lets some go.
    static constexpr int MaxHostObjects = 10000;

private:
    QJsonObject HandleMessage(const QString& text);
    QJsonObject GetExternal();
    TAutoObjectDispatch* FindHostObject(int id) const;
    int AddHostObject(TAutoObjectDispatch* dispatch);
    QVariant ToHostValue(const QJsonValue& value) const;
    QJsonObject ToScriptValue(const QVariant& value);

    QString FToken;
    QString FDocumentNonce;
    TExternalFactory FExternalFactory;
    QString FPendingMessage;
    bool FMessageTooLong = false;
    QHash<int, TAutoObjectDispatch*> FHostObjects; // one reference each
    QSet<int> FExternalIds;                        // those the page got as window.external
    int FNextHostId = 1;
    int FHostCallDepth = 0;
};
