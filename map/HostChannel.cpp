#include "map/HostChannel.h"

#include "common/PelmorError.h"
#include "map/Automation.h"
#include "map/HostScript.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariant>

#include <cmath>
#include <limits>
#include <utility>

namespace {
// A script message longer than this (the pieces added up) is refused; no page of ours sends one.
constexpr qsizetype maxHostMessage = 16 * 1024 * 1024;

// What the script sees when a host call fails: the member's error message, or the words the
// browser's own script engine uses for the result code.
QString HostErrorText(HRESULT code, const TExcepInfo& excepInfo)
{
    if (code == DISP_E_EXCEPTION && !excepInfo.Description.isEmpty()) {
        return excepInfo.Description;
    }
    if (code == DISP_E_UNKNOWNNAME || code == DISP_E_MEMBERNOTFOUND) {
        return QStringLiteral("オブジェクトでサポートされていないプロパティまたはメソッドです。");
    }
    if (code == DISP_E_BADPARAMCOUNT) {
        return QStringLiteral("引数の数が正しくありません。");
    }
    return QStringLiteral("ホスト オブジェクトのエラーです (0x%1)。").arg(quint32(code), 8, 16, QLatin1Char('0'));
}

QJsonObject Failure(const QString& message)
{
    return QJsonObject{{QStringLiteral("e"), message}};
}
} // namespace

THostChannel::THostChannel(QString token)
    : FToken(std::move(token))
{
}

THostChannel::~THostChannel()
{
    ReleaseHostObjects();
}

void THostChannel::SetExternalFactory(TExternalFactory factory)
{
    FExternalFactory = std::move(factory);
}

void THostChannel::ReleaseHostObjects()
{
    const QHash<int, TAutoObjectDispatch*> objects = std::exchange(FHostObjects, {});
    for (TAutoObjectDispatch* dispatch : objects) {
        dispatch->Release();
    }
    FPendingMessage.clear();
}

bool THostChannel::IsHostMessage(QStringView text)
{
    return text.startsWith(QStringView(HostMessagePrefix));
}

bool THostChannel::Receive(QStringView msg, bool fromOwnDocument, QString* result)
{
    const QStringView prefix(HostMessagePrefix);
    if (!msg.startsWith(prefix)) {
        return false;
    }
    // prefix, token, ":", piece mark ("m" more follows, "e" end), ":", data
    const QStringView rest = QStringView(msg).mid(prefix.size());
    if (!rest.startsWith(FToken) || rest.size() < FToken.size() + 3 || rest[FToken.size()] != u':'
        || rest[FToken.size() + 2] != u':' || !fromOwnDocument) {
        return false;
    }
    const QChar mark = rest[FToken.size() + 1];
    const QStringView data = rest.mid(FToken.size() + 3);
    if (FPendingMessage.size() + data.size() > maxHostMessage) {
        FPendingMessage.clear();
        *result = QString::fromUtf8(QJsonDocument(Failure(QStringLiteral("too long"))).toJson(QJsonDocument::Compact));
        return true;
    }
    FPendingMessage += data;
    if (mark == u'm') {
        result->clear();
        return true;
    }
    const QString text = std::exchange(FPendingMessage, QString());
    ++FHostCallDepth;
    QJsonObject answer;
    try {
        answer = HandleHostMessage(text);
    } catch (const EPelmorError& e) {
        answer = Failure(e.Message());
    } catch (const std::exception& e) {
        answer = Failure(QString::fromLocal8Bit(e.what()));
    }
    --FHostCallDepth;
    *result = QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact));
    return true;
}

QJsonObject THostChannel::HandleHostMessage(const QString& text)
{
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString op = message.value(QStringLiteral("op")).toString();
    if (op == QLatin1String("external")) {
        return GetExternal();
    }
    const int id = message.value(QStringLiteral("id")).toInt();
    if (op == QLatin1String("release")) {
        if (TAutoObjectDispatch* dispatch = FHostObjects.take(id)) {
            dispatch->Release();
        }
        return {};
    }
    TAutoObjectDispatch* found = FindHostObject(id);
    if (found == nullptr) {
        return Failure(QStringLiteral("ホスト オブジェクトは解放されています。"));
    }
    // Held for the call: what the member does may release the page's own reference.
    const TDispatchRef dispatch(found);
    QList<int> dispIds;
    const HRESULT resolved = dispatch->GetIDsOfNames({message.value(QStringLiteral("name")).toString()}, &dispIds);
    TExcepInfo excepInfo;
    QVariant value;
    HRESULT code = resolved;
    if (op == QLatin1String("get")) {
        if (resolved < 0 || dispIds.isEmpty()) {
            return QJsonObject{{QStringLiteral("u"), true}};
        }
        if (dispatch->MemberKind(dispIds.first()) == TMemberKind::mkMethod) {
            return QJsonObject{{QStringLiteral("m"), true}};
        }
        if (message.value(QStringLiteral("test")).toBool()) {
            return {};
        }
        code = dispatch->Invoke(dispIds.first(), DISPATCH_PROPERTYGET, {}, &value, &excepInfo);
    } else if (op == QLatin1String("put") && resolved >= 0) {
        TDispParams params;
        params.Named.append({DISPID_PROPERTYPUT, ToHostValue(message.value(QStringLiteral("value")))});
        code = dispatch->Invoke(dispIds.first(), DISPATCH_PROPERTYPUT, params, &value, &excepInfo);
    } else if (op == QLatin1String("call") && resolved >= 0) {
        TDispParams params;
        const QJsonArray args = message.value(QStringLiteral("args")).toArray();
        for (const QJsonValue& arg : args) {
            params.Positional.append(ToHostValue(arg));
        }
        code = dispatch->Invoke(dispIds.first(), DISPATCH_METHOD, params, &value, &excepInfo);
    } else if (resolved >= 0) {
        return Failure(QStringLiteral("unknown host call"));
    }
    if (code < 0) {
        return Failure(HostErrorText(code, excepInfo));
    }
    return ToScriptValue(value);
}

QJsonObject THostChannel::GetExternal()
{
    if (!FExternalFactory) {
        return {};
    }
    QObject* wrapper = FExternalFactory();
    if (wrapper == nullptr) {
        return {};
    }
    auto* dispatch = new TAutoObjectDispatch(wrapper, true);
    dispatch->AddRef();
    return QJsonObject{{QStringLiteral("h"), AddHostObject(dispatch)}};
}

TAutoObjectDispatch* THostChannel::FindHostObject(int id) const
{
    return FHostObjects.value(id, nullptr);
}

int THostChannel::AddHostObject(TAutoObjectDispatch* dispatch)
{
    const int id = FNextHostId++;
    FHostObjects.insert(id, dispatch);
    return id;
}

QVariant THostChannel::ToHostValue(const QJsonValue& value) const
{
    const QJsonObject arg = value.toObject();
    if (arg.contains(QStringLiteral("h"))) {
        TAutoObjectDispatch* dispatch = FindHostObject(arg.value(QStringLiteral("h")).toInt());
        return dispatch != nullptr ? QVariant::fromValue(TDispatchRef(dispatch)) : QVariant();
    }
    if (arg.contains(QStringLiteral("n"))) {
        const QString text = arg.value(QStringLiteral("n")).toString();
        if (text == QLatin1String("NaN")) {
            return std::numeric_limits<double>::quiet_NaN();
        }
        return text.startsWith(u'-') ? -std::numeric_limits<double>::infinity()
                                     : std::numeric_limits<double>::infinity();
    }
    const QJsonValue v = arg.value(QStringLiteral("v"));
    switch (v.type()) {
    case QJsonValue::Bool:
        return v.toBool();
    case QJsonValue::Double: {
        // The script engine hands whole numbers over as integers, other numbers as doubles.
        const double d = v.toDouble();
        if (std::trunc(d) == d && d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max()
            && !(d == 0 && std::signbit(d))) {
            return int(d);
        }
        return d;
    }
    case QJsonValue::String:
        return v.toString();
    default:
        return {};
    }
}

QJsonObject THostChannel::ToScriptValue(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<TDispatchRef>()) {
        TDispatchRef ref = value.value<TDispatchRef>();
        if (!ref) {
            return QJsonObject{{QStringLiteral("v"), QJsonValue::Null}};
        }
        return QJsonObject{{QStringLiteral("h"), AddHostObject(ref.detach())}};
    }
    if (!value.isValid()) {
        return QJsonObject{{QStringLiteral("v"), QJsonValue::Null}};
    }
    return QJsonObject{{QStringLiteral("v"), QJsonValue::fromVariant(value)}};
}

