#pragma once

#include <QHash>
#include <QString>
#include <QStringView>

#include <functional>

class TAutoObjectDispatch;
class QJsonObject;
class QJsonValue;
class QObject;
class QVariant;

// Makes the object the page sees as window.external (a wrapper; the host wraps it in a
// dispatcher that owns it).
using TExternalFactory = std::function<QObject*()>;

// The host's end of the page script's channel (HostScriptSource): texts the script sends through
// window.prompt, marked with HostMessagePrefix and the page's token, come in pieces; each whole
// message is one JSON call on a host object and gets one JSON answer. Knows no browser: the page
// hands it the prompt texts and tells whether they come from the map page's own document.
class THostChannel
{
public:
    explicit THostChannel(QString token);
    ~THostChannel();
    THostChannel(const THostChannel&) = delete;
    THostChannel& operator=(const THostChannel&) = delete;
    THostChannel(THostChannel&&) = delete;
    THostChannel& operator=(THostChannel&&) = delete;

    // The secret every message of the page's script carries.
    const QString& Token() const { return FToken; }
    void SetExternalFactory(TExternalFactory factory);

    // True when the prompt text starts with the channel's mark (whatever follows).
    static bool IsHostMessage(QStringView text);
    // Handles one marked prompt text. Returns false when it is refused (another token, a broken
    // frame of the message, or not the page's own document); otherwise true with the prompt's
    // answer: empty for a piece, the JSON answer for the last piece of a message.
    bool Receive(QStringView text, bool fromOwnDocument, QString* answer);

    // Host objects the page's script holds right now.
    int HostObjectCount() const { return int(FHostObjects.size()); }
    // True while a call of the page's script into the host runs; the page waits for it.
    bool InHostCall() const { return FHostCallDepth > 0; }
    // Gives every host object back: the window that held them is gone.
    void ReleaseHostObjects();

private:
    QJsonObject HandleHostMessage(const QString& text);
    QJsonObject GetExternal();
    TAutoObjectDispatch* FindHostObject(int id) const;
    int AddHostObject(TAutoObjectDispatch* dispatch);
    QVariant ToHostValue(const QJsonValue& value) const;
    QJsonObject ToScriptValue(const QVariant& value);

    TExternalFactory FExternalFactory;
    QString FToken;
    QString FPendingMessage;
    QHash<int, TAutoObjectDispatch*> FHostObjects; // one reference each
    int FNextHostId = 1;
    int FHostCallDepth = 0;
};
