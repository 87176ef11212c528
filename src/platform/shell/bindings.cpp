/*
 * Carries calls from the page to bound handlers and builds the scripts for the page's side.
 * ParseCall splits a message into a method name and the text of its argument array, and Invoke
 * hands that text to the handler stored under the name. Typed handlers then use SplitArgs to
 * decode each element on its own. BridgeScript defines the window.kestrova object whose __dispatch
 * function the output of DispatchScript calls.
 */
#include "platform/shell/bindings.h"

#include <nlohmann/json.hpp>

namespace kestrova::shell {
namespace {

using Json = nlohmann::json;

base::Error BadMessage(std::string text) {
  return base::Error::WithWrapped(std::move(text), {ErrBadMessage});
}

// JSON text safe to paste into a script: ASCII only, so U+2028/U+2029 and
// friends cannot end a line inside a literal.
std::string ScriptLiteral(const Json& j) {
  // With the replace handler, invalid UTF-8 becomes U+FFFD; the default handler would throw.
  return j.dump(-1, ' ', /*ensure_ascii=*/true, Json::error_handler_t::replace);
}

}  // namespace

base::Result<Call> ParseCall(std::string_view message) {
  // With exceptions off, a syntax error comes back as a discarded value, which must be tested
  // before any other use.
  Json j = Json::parse(message, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return base::Fail(BadMessage("shell: page message is not JSON"));
  if (!j.is_object()) return base::Fail(BadMessage("shell: page message is not an object"));
  auto name = j.find("name");
  // The order matters: get_ref throws on a value that is not a string, so is_string has to come
  // first.
  if (name == j.end() || !name->is_string() || name->get_ref<const std::string&>().empty()) {
    return base::Fail(BadMessage("shell: page message names no method"));
  }
  Call call;
  call.Name = name->get<std::string>();
  auto args = j.find("args");
  // An explicit null counts as absent, so both forms call the method with no arguments.
  if (args == j.end() || args->is_null()) {
    call.Args = "[]";
  } else if (!args->is_array()) {
    return base::Fail(BadMessage("shell: arguments of " + call.Name + " are not a list"));
  } else {
    // Written out anew from the parsed value, so spacing is lost and object keys come out sorted.
    call.Args = args->dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  return call;
}

void Bindings::BindRaw(std::string name, RawHandler handler) {
  // Drops the types of an earlier typed binding, which would not describe the new handler. Bind
  // calls this first and records its own types afterwards. The erase must also precede the move of
  // name.
  types_.erase(name);
  methods_[std::move(name)] = std::move(handler);
}

std::vector<std::string> Bindings::Names() const {
  std::vector<std::string> names;
  names.reserve(methods_.size());
  for (const auto& [name, _] : methods_) names.push_back(name);
  return names;
}

bool Bindings::Has(std::string_view name) const { return methods_.find(name) != methods_.end(); }

base::Result<std::string> Bindings::Invoke(std::string_view name,
                                           std::string_view args_json) const {
  auto it = methods_.find(name);
  if (it == methods_.end()) {
    return base::Fail(BadMessage(base::Sprintf("shell: no bound method %q", name)));
  }
  return it->second(args_json);
}

namespace detail {

base::Result<std::vector<std::string>> SplitArgs(std::string_view name,
                                                 std::string_view args_json) {
  Json j = Json::parse(args_json, nullptr, false);
  if (j.is_discarded() || !j.is_array()) {
    return base::Fail(BadMessage(base::Sprintf("%s: arguments are not a JSON list", name)));
  }
  std::vector<std::string> out;
  out.reserve(j.size());
  // Each element stays JSON text, so strings keep their quotes: [1,"a"] gives 1 and "a" with its
  // quotes.
  for (const Json& e : j) out.push_back(e.dump(-1, ' ', false, Json::error_handler_t::replace));
  return out;
}

}  // namespace detail

std::string BridgeScript(const std::vector<std::string>& methods,
                         const std::vector<BoundEnum>& enums) {
  Json names = Json::array();
  for (const std::string& m : methods) names.push_back(m);
  Json bound = Json::object();
  for (const BoundEnum& e : enums) {
    Json values = Json::object();
    // Keyed by the script name, so a repeated one keeps the last value.
    for (const EnumValue& v : e.Values) values[v.ScriptName] = v.Value;
    bound[e.Name] = values;
  }
  // The script does nothing if window.kestrova exists or the message port is missing, so running
  // it twice keeps the first listeners. A reply must be JSON text: an "error" member rejects the
  // promise, otherwise "result" resolves it. dispatch walks a copy of the set, so listeners may
  // unsubscribe while it runs, and rethrows their exceptions from a timer so that the remaining
  // ones still run.
  std::string script = R"js((function () {
  "use strict";
  if (window.kestrova) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var port = handlers && handlers.kestrova;
  if (!port) return;
  var listeners = new Map();
  var seq = 0;
  function call(name, args) {
    var message = JSON.stringify({ id: ++seq, name: String(name), args: args === undefined ? [] : args });
    return port.postMessage(message).then(function (reply) {
      var answer = JSON.parse(reply);
      if (Object.prototype.hasOwnProperty.call(answer, "error")) throw answer.error;
      return answer.result;
    }, function (failure) {
      throw typeof failure === "string" ? failure : String(failure && failure.message || failure);
    });
  }
  function on(name, fn) {
    var set = listeners.get(name);
    if (!set) { set = new Set(); listeners.set(name, set); }
    set.add(fn);
    return function () { set.delete(fn); };
  }
  function dispatch(name, payload) {
    var set = listeners.get(name);
    if (!set) return;
    Array.from(set).forEach(function (fn) {
      try { fn(payload); } catch (e) { setTimeout(function () { throw e; }, 0); }
    });
  }
  var methods = )js";
  script += ScriptLiteral(names);
  script += ";\n  var enums = ";
  script += ScriptLiteral(bound);
  script += R"js(;
  var app = {};
  methods.forEach(function (m) { app[m] = function () { return call(m, Array.prototype.slice.call(arguments)); }; });
  Object.keys(enums).forEach(function (k) { Object.freeze(enums[k]); });
  Object.defineProperty(window, "kestrova", {
    value: Object.freeze({ call: call, on: on, app: Object.freeze(app), methods: Object.freeze(methods.slice()),
                           enums: Object.freeze(enums), __dispatch: dispatch }),
    writable: false, configurable: false, enumerable: false
  });
})();
)js";
  return script;
}

// The name is quoted here, but the payload is pasted in as it stands and becomes a JavaScript
// expression. The leading test makes the script do nothing in a page without the bridge.
std::string DispatchScript(std::string_view name, std::string_view payload_json) {
  return "window.kestrova&&window.kestrova.__dispatch(" + ScriptLiteral(Json(std::string(name))) +
         "," + std::string(payload_json) + ");";
}

}  // namespace kestrova::shell
