/*
 * Builds the JavaScript that makes window.external a proxy for objects living in the host. A
 * property access on the proxy enters send, which writes the request as JSON, passes it through
 * window.prompt in pieces and parses the answer to the last one. decode then yields a plain value
 * or another proxy, while an error answer is thrown. A WeakMap ties each proxy to its id, so a
 * proxy passed as an argument travels as that id, and a FinalizationRegistry sends a release once
 * a proxy is collected. The script has to run before the page's own scripts, because it captures
 * prompt and the JSON functions as it finds them.
 */
#include "map/HostScript.h"

namespace {
// %1: the message prefix with the token, as a script string literal; %2: the longest piece of
// message data per prompt call.
constexpr char16_t scriptTemplate[] = uR"js((function () {
'use strict';
if (window.__pelmorHost) {
  return;
}
var PREFIX = %1;
var PIECE = %2;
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
    // The closing colon separates the token from the piece mark, so the script only has to append
    // m: or e: and the data.
    const QString prefix = QString::fromUtf16(HostMessagePrefix) + token + QLatin1Char(':');
    // Room for the prefix and the piece mark inside the engine's limit.
    const int piece = HostMessageLimit - int(prefix.size()) - 16;
    QString literal(QLatin1Char('\''));
    for (const QChar c : prefix) {
        if (c.unicode() < 0x20) {
            literal += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        } else {
            literal += c;
        }
    }
    literal += QLatin1Char('\'');
    // The literal has to go in first, as %1, and the number second, as %2. The second call scans
    // the inserted token as well, so it must hold no place marker.
    return QString::fromUtf16(scriptTemplate).arg(literal).arg(piece);
}
