/*
 * Links a web page's script to objects of the host by way of window.prompt. The script built here
 * wraps each host object in a Proxy, turns property accesses into JSON requests and cuts long ones
 * into pieces. Receive checks the key of a piece, joins the pieces and passes the whole text to
 * HandleMessage, which finds the object by id, checks the page's rights and invokes the member.
 * Answers return as JSON, with objects replaced by ids from a table that holds a reference for
 * each. Once SetDocumentNonce has set a nonce, the script must be armed with the same one.
 */
#include "map/HostChannel.h"

#include "bridge/Automation.h"
#include "bridge/AutomationRights.h"
#include "common/PelmorError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>

#include <cmath>
#include <limits>

Q_LOGGING_CATEGORY(lcHostChannel, "pelmor.map.channel")

namespace {
// %1: the message prefix with the token, as a script string literal; %2: the longest piece of
// message data per prompt call.
constexpr char16_t scriptTemplate[] = uR"js((function () {
'use strict';
if (window.__pelmorHost) {
  return;
}
var BASE = %1;
var PIECE = %2;
// The host arms the channel with a nonce of its own when it writes the page into this window;
// a document it did not write (one that a navigation put here) never gets one, and the host
// refuses its messages.
var PREFIX = BASE + ':';
var armedWith = '';
var nativePrompt = window.prompt;
var apply = Reflect.apply;
var stringify = JSON.stringify;
var parse = JSON.parse;
var defineProperty = Object.defineProperty;
var objectProto = Object.prototype;
var ErrorCtor = Error;
var ids = new WeakMap();

function send(message) {
  var text = stringify(message);
  var pos = 0;
  while (text.length - pos > PIECE) {
    var end = pos + PIECE;
    var last = text.charCodeAt(end - 1);
    // Never split a surrogate pair between two pieces.
    if (last >= 0xD800 && last <= 0xDBFF) {
      end -= 1;
    }
    apply(nativePrompt, window, [PREFIX + 'm:' + text.slice(pos, end), '']);
    pos = end;
  }
  var answer = apply(nativePrompt, window, [PREFIX + 'e:' + text.slice(pos), '']);
  if (typeof answer !== 'string') {
    throw new ErrorCtor('The host did not answer.');
  }
  var result = parse(answer);
  if (result.e !== undefined) {
    throw new ErrorCtor(result.e);
  }
  return result;
}

var registry = new FinalizationRegistry(function (id) {
  try {
    send({op: 'release', id: id});
  } catch (e) {
  }
});

function encode(value) {
  if (value === undefined) {
    return {};
  }
  if (value !== null && (typeof value === 'object' || typeof value === 'function')) {
    var id = ids.get(value);
    if (id !== undefined) {
      return {h: id};
    }
    return {v: String(value)};
  }
  if (typeof value === 'number' && !isFinite(value)) {
    return {n: String(value)};
  }
  if (typeof value === 'bigint' || typeof value === 'symbol') {
    return {v: String(value)};
  }
  return {v: value};
}

function decode(result) {
  if (result.h !== undefined) {
    return hostObject(result.h);
  }
  return result.v === undefined ? null : result.v;
}

function hostObject(id) {
  var proxy;
  var handler = {
    get: function (target, name) {
      if (typeof name === 'symbol') {
        return undefined;
      }
      var result = send({op: 'get', id: id, name: name});
      if (result.u) {
        return name in objectProto ? objectProto[name] : undefined;
      }
      if (result.m) {
        return function () {
          var args = [];
          for (var i = 0; i < arguments.length; i++) {
            args.push(encode(arguments[i]));
          }
          return decode(send({op: 'call', id: ids.get(proxy), name: name, args: args}));
        };
      }
      return decode(result);
    },
    set: function (target, name, value) {
      if (typeof name === 'symbol') {
        return false;
      }
      send({op: 'put', id: id, name: name, value: encode(value)});
      return true;
    },
    has: function (target, name) {
      if (typeof name === 'symbol') {
        return false;
      }
      return !send({op: 'get', id: id, name: name, test: true}).u;
    },
    deleteProperty: function () {
      return false;
    },
    defineProperty: function () {
      return false;
    }
  };
  proxy = new Proxy({}, handler);
  ids.set(proxy, id);
  registry.register(proxy, id);
  return proxy;
}

defineProperty(window, '__pelmorHost', {value: true});
defineProperty(window, '__pelmorArm', {
  value: function (nonce) {
    // Once per document: the host arms it before its text is written, and the page can neither
    // disarm it nor arm it again (which would have the host write the page again, and again).
    if (armedWith !== '' || typeof nonce !== 'string' || nonce === '') {
      return false;
    }
    // Plain string operations only: a global the page could replace would see the nonce.
    armedWith = nonce;
    PREFIX = BASE + armedWith + ':';
    return true;
  }
});
defineProperty(window, '__pelmorArmedWith', {
  value: function (nonce) {
    return armedWith !== '' && armedWith === nonce;
  }
});
defineProperty(window, 'external', {
  configurable: true,
  enumerable: true,
  get: function () {
    return decode(send({op: 'external'}));
  },
  set: function () {
  }
});
})();
)js";
} // namespace

QString HostScriptSource(const QString& token)
{
    // With a 32-character token the prefix has 13 + 32 = 45 characters, so a piece holds 10240 -
    // 45 - 32 - 16 = 10147 characters of data. Besides the nonce the script adds three characters,
    // a colon, the piece mark and another colon, which the 16 spare ones cover.
    const QString prefix = QString::fromUtf16(HostMessagePrefix) + token;
    // Room for the prefix, the nonce of the write and the piece mark inside the engine's limit.
    const int piece = HostMessageLimit - int(prefix.size()) - HostNonceLength - 16;
    QString literal(QLatin1Char('\''));
    for (const QChar c : prefix) {
        if (c.unicode() < 0x20) {
            literal += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        } else {
            literal += c;
        }
    }
    literal += QLatin1Char('\'');
    // The second arg call also scans the text the first one put in, so a token that holds a place
    // marker such as %2 would be altered.
    return QString::fromUtf16(scriptTemplate).arg(literal).arg(piece);
}

QString ArmHostScript(const QString& nonce)
{
    // The nonce goes between the quotes unescaped, which suits hex digits but not a quote or a
    // backslash.
    return QStringLiteral("window.__pelmorArm('%1');").arg(nonce);
}

// ---- THostChannel ----------------------------------------------------------------------------

namespace {

// The script's send function throws an Error with this text when it finds the e member, so the
// failure surfaces at the page's own property access or call.
QJsonObject Failure(const QString& message)
{
    return QJsonObject{{QStringLiteral("e"), message}};
}

QString AnswerText(const QJsonObject& answer)
{
    return QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact));
}

// What the script sees when a host call fails: the member's error message, or the words the
// browser's own script engine uses for the result code.
QString HostErrorText(HRESULT code, const TExcepInfo& excepInfo)
{
    // The description counts only together with DISP_E_EXCEPTION; otherwise, or when it is empty,
    // the code alone picks the text.
    if (code == DISP_E_EXCEPTION && !excepInfo.Description.isEmpty()) {
        return excepInfo.Description;
    }
    if (code == DISP_E_UNKNOWNNAME || code == DISP_E_MEMBERNOTFOUND) {
        return QStringLiteral("オブジェクトでサポートされていないプロパティまたはメソッドです。");
    }
    if (code == DISP_E_BADPARAMCOUNT) {
        return QStringLiteral("引数の数が正しくありません。");
    }
    // The cast prints the negative HRESULT as its eight unsigned digits: DISP_E_TYPEMISMATCH, for
    // example, reads 0x80020005.
    return QStringLiteral("ホスト オブジェクトのエラーです (0x%1)。").arg(quint32(code), 8, 16, QLatin1Char('0'));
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

void THostChannel::SetDocumentNonce(const QString& nonce)
{
    // This also drops a half-received message, so pieces from the earlier document cannot be
    // joined to those of the new one.
    ReleaseHostObjects();
    FDocumentNonce = nonce;
}

// Takes the table out of the channel before releasing anything, so code that a Release sets off
// already finds it empty and no reference is given back twice. FNextHostId is left alone: ids go
// on rising, and a late release request for an old id cannot hit a newer object.
void THostChannel::ReleaseHostObjects()
{
    FExternalIds.clear();
    const QHash<int, TAutoObjectDispatch*> objects = std::exchange(FHostObjects, {});
    for (TAutoObjectDispatch* dispatch : objects) {
        dispatch->Release();
    }
    FPendingMessage.clear();
    FMessageTooLong = false;
}

std::optional<QString> THostChannel::Receive(QStringView prompt, bool fromOwnDocument)
{
    const QStringView prefix(HostMessagePrefix);
    if (!prompt.startsWith(prefix)) {
        return std::nullopt;
    }
    // prefix, token and the nonce of the write, ":", piece mark ("m" more follows, "e" end), ":",
    // data
    const QString key = FToken + FDocumentNonce;
    const QStringView rest = prompt.mid(prefix.size());
    // The length test must come before the index reads. With a key of 64 characters, rest[64] and
    // rest[66] must be colons, rest[65] is the piece mark and the data starts at 67.
    if (!rest.startsWith(key) || rest.size() < key.size() + 3 || rest[key.size()] != u':'
        || rest[key.size() + 2] != u':' || !fromOwnDocument) {
        qCWarning(lcHostChannel) << "host call refused";
        return QString();
    }
    const QChar mark = rest[key.size() + 1];
    const QStringView data = rest.mid(key.size() + 3);
    // A message over the limit is dropped piece by piece; its last piece gets the answer.
    if (FMessageTooLong || FPendingMessage.size() + data.size() > MaxMessage) {
        // Clearing the buffer bounds the memory used while the flag swallows the remaining pieces.
        // Six pieces of 10147 characters make 60882; a seventh full one would make 71029, over the
        // 65536 allowed, and sets the flag.
        FMessageTooLong = true;
        FPendingMessage.clear();
    } else {
        FPendingMessage += data;
    }
    // The script ignores what prompt returns for this piece, so nothing is handled yet. Any mark
    // other than m counts as the end of the message.
    if (mark == u'm') {
        return QString(QLatin1String(""));
    }
    // Resets the flag while testing it, so the next message is taken normally.
    if (std::exchange(FMessageTooLong, false)) {
        return AnswerText(
            Failure(QStringLiteral("ページからホストへのメッセージが長すぎます (上限 %1 文字)。").arg(MaxMessage)));
    }
    // The buffer is emptied before the request runs, so a message that arrives while the member is
    // still at work starts with a clean buffer.
    const QString text = std::exchange(FPendingMessage, QString());
    // Counted rather than flagged, so InHostCall stays true when a nested Receive ends inside an
    // outer call. The exceptions caught below become error answers, and the count still falls
    // again.
    ++FHostCallDepth;
    QJsonObject answer;
    try {
        answer = HandleMessage(text);
    } catch (const EPelmorError& e) {
        answer = Failure(e.Message());
    } catch (const std::exception& e) {
        answer = Failure(QString::fromLocal8Bit(e.what()));
    }
    --FHostCallDepth;
    return AnswerText(answer);
}

// Answers one complete request. The member of the returned object tells the script what it got: h
// is a host object's id, v a plain value, u an unknown name, m a method and e an error.
QJsonObject THostChannel::HandleMessage(const QString& text)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        return Failure(QStringLiteral("ページからホストへのメッセージを読めません。"));
    }
    const QJsonObject message = document.object();
    const QString op = message.value(QStringLiteral("op")).toString();
    if (op == QLatin1String("external")) {
        return GetExternal();
    }
    // A missing or non-numeric id becomes 0, which no object has because ids start at 1.
    const int id = message.value(QStringLiteral("id")).toInt();
    if (op == QLatin1String("release")) {
        FExternalIds.remove(id);
        // take removes the entry and yields null for an unknown id, so a repeated release does
        // nothing.
        if (TAutoObjectDispatch* dispatch = FHostObjects.take(id)) {
            dispatch->Release();
        }
        return {};
    }
    if (op != QLatin1String("get") && op != QLatin1String("put") && op != QLatin1String("call")) {
        return Failure(QStringLiteral("ページからホストへのメッセージを読めません。"));
    }
    TAutoObjectDispatch* found = FindHostObject(id);
    if (found == nullptr) {
        return Failure(QStringLiteral("ホスト オブジェクトは解放されています。"));
    }
    // Held for the call: what the member does may release the page's own reference.
    const TDispatchRef dispatch(found);
    const QString name = message.value(QStringLiteral("name")).toString();
    QList<int> dispIds;
    // The result is kept rather than answered at once, because an unknown name is no error for a
    // read but is one for put and call, which then skip their branches with this code.
    const HRESULT resolved = dispatch->GetIDsOfNames({name}, &dispIds);
    // Every request runs only as far as the page's rights allow it (AutomationRights.h).
    TPageRequestRec request;
    request.Target = dispatch.get();
    request.OnExternal = FExternalIds.contains(id);
    request.Member = name;
    TExcepInfo excepInfo;
    QVariant value;
    HRESULT code = resolved;
    if (op == QLatin1String("get")) {
        if (resolved < 0 || dispIds.isEmpty()) {
            // The script then falls back to Object.prototype, so names like toString still work on
            // the proxy, and its has trap reports false.
            return QJsonObject{{QStringLiteral("u"), true}};
        }
        request.Act = TPageAct::paRead;
        // Checked before the member's kind is told, so a refused read ends in an error for methods
        // and for presence tests too.
        if (CheckPageRequest(request, &excepInfo) < 0) {
            return Failure(excepInfo.Description);
        }
        if (dispatch->MemberKind(dispIds.first()) == TMemberKind::mkMethod) {
            // Reading a method does not run it. The script returns a function instead, which sends
            // a separate call request with its arguments.
            return QJsonObject{{QStringLiteral("m"), true}};
        }
        // The in operator only needs to know that the name exists, so the property is not read and
        // its getter has no chance to act. An answer without u means present.
        if (message.value(QStringLiteral("test")).toBool()) {
            return {};
        }
        code = dispatch->Invoke(dispIds.first(), DISPATCH_PROPERTYGET, {}, &value, &excepInfo);
    } else if (op == QLatin1String("put") && resolved >= 0) {
        TDispParams params;
        // By the Automation convention the new value of a property travels as the named argument
        // DISPID_PROPERTYPUT, not as a positional one.
        params.Named.append({DISPID_PROPERTYPUT, ToHostValue(message.value(QStringLiteral("value")))});
        request.Act = TPageAct::paWrite;
        // The check sees the converted value, the same one that Invoke gets.
        request.Values = {params.Named.first().second};
        code = CheckPageRequest(request, &excepInfo);
        if (code >= 0) {
            code = dispatch->Invoke(dispIds.first(), DISPATCH_PROPERTYPUT, params, &value, &excepInfo);
        }
    } else if (op == QLatin1String("call") && resolved >= 0) {
        TDispParams params;
        const QJsonArray args = message.value(QStringLiteral("args")).toArray();
        for (const QJsonValue& arg : args) {
            params.Positional.append(ToHostValue(arg));
        }
        request.Act = TPageAct::paCall;
        request.Values = params.Positional;
        code = CheckPageRequest(request, &excepInfo);
        if (code >= 0) {
            code = dispatch->Invoke(dispIds.first(), DISPATCH_METHOD, params, &value, &excepInfo);
        }
    }
    if (code >= 0) {
        // Runs before ToScriptValue gives a returned object an id. A refusal here withholds the
        // result but does not undo what the member has already done.
        code = CheckPageResult(value, &excepInfo);
    }
    if (code < 0) {
        return Failure(HostErrorText(code, excepInfo));
    }
    return ToScriptValue(value);
}

QJsonObject THostChannel::GetExternal()
{
    // Without a factory or a wrapper the answer is empty, which the script decodes to null as the
    // value of window.external.
    if (!FExternalFactory) {
        return {};
    }
    QObject* wrapper = FExternalFactory();
    if (wrapper == nullptr) {
        return {};
    }
    auto* dispatch = new TAutoObjectDispatch(wrapper, true);
    // This is the table's reference. AddHostObject takes it over and also gives it back if it
    // throws.
    dispatch->AddRef();
    const int id = AddHostObject(dispatch);
    // Marks the id so that later requests on it carry OnExternal. Objects returned by members go
    // through ToScriptValue and are not marked.
    FExternalIds.insert(id);
    return QJsonObject{{QStringLiteral("h"), id}};
}

TAutoObjectDispatch* THostChannel::FindHostObject(int id) const
{
    return FHostObjects.value(id, nullptr);
}

// Takes over one reference from the caller in either outcome: the table keeps it, or at the cap it
// is released before the throw, which Receive turns into an error answer.
int THostChannel::AddHostObject(TAutoObjectDispatch* dispatch)
{
    if (FHostObjects.size() >= MaxHostObjects) {
        dispatch->Release();
        throw EPelmorError(
            QStringLiteral("ページが保持しているホスト オブジェクトが多すぎます (上限 %1 個)。").arg(MaxHostObjects));
    }
    const int id = FNextHostId++;
    FHostObjects.insert(id, dispatch);
    return id;
}

// Reverses the script's encode: h names a host object, n a number JSON cannot write, v a plain
// value.
QVariant THostChannel::ToHostValue(const QJsonValue& value) const
{
    const QJsonObject arg = value.toObject();
    if (arg.contains(QStringLiteral("h"))) {
        TAutoObjectDispatch* dispatch = FindHostObject(arg.value(QStringLiteral("h")).toInt());
        // An id no longer in the table gives an invalid QVariant, just as undefined does.
        return dispatch != nullptr ? QVariant::fromValue(TDispatchRef(dispatch)) : QVariant();
    }
    if (arg.contains(QStringLiteral("n"))) {
        const QString text = arg.value(QStringLiteral("n")).toString();
        // The script sends the texts NaN, Infinity and -Infinity, so the leading minus is enough
        // to tell the last two apart.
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
        // So 3 becomes an int, while 2.5 and 2147483648 stay doubles. The range test must precede
        // the cast, since converting a double that does not fit is undefined, and negative zero
        // stays a double because int has none.
        if (std::trunc(d) == d && d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max()
            && !(d == 0 && std::signbit(d))) {
            return int(d);
        }
        return d;
    }
    case QJsonValue::String:
        return v.toString();
    // Null, a missing v and arrays or objects all end here as an invalid QVariant.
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
        // detach hands over the reference that ref held, so the table owns it without another
        // AddRef. Each return gets a new id, even for an object the page already holds.
        return QJsonObject{{QStringLiteral("h"), AddHostObject(ref.detach())}};
    }
    if (!value.isValid()) {
        return QJsonObject{{QStringLiteral("v"), QJsonValue::Null}};
    }
    return QJsonObject{{QStringLiteral("v"), QJsonValue::fromVariant(value)}};
}
