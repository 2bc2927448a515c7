/*
 * Connects the page to the command table. attach() injects the page API and registers the "orvane"
 * handler. onMessage forwards each posted message to handleMessage(), which checks the view's
 * address, parses the {command, args} envelope and dispatches it. The answer goes back through
 * sendAnswer() as JSON text. emit() calls the page's delivery function with the event name and
 * payload as arguments. view_ is a GObject weak pointer that becomes null when the view is
 * destroyed, and both handleMessage() and emit() check it before acting.
 */
#include "host/Bridge.h"

#include <string>

#include "common/JsonText.h"
#include "host/InterfaceScheme.h"

namespace orvane {

namespace {

// Must match the "::orvane" signal detail in attach() and window.webkit.messageHandlers.orvane in
// the page API.
constexpr const char* kHandlerName = "orvane";

// The page API, injected before any script of the page runs. It exists only on pages of the
// private scheme. Listeners get {event, id, payload}; invoke() rejects with {message}.
constexpr const char* kPageApi = R"JS((() => {
  if (location.protocol !== "orvane:" || window.orvane) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.orvane;
  if (!handler) return;
  const listeners = new Map();
  let nextId = 1;
  const invoke = (command, args) =>
    handler.postMessage(JSON.stringify({ command: String(command), args: args ?? {} })).then(
      (text) => {
        const answer = JSON.parse(text);
        if (answer.ok) return answer.result;
        throw { message: String(answer.error && answer.error.message) };
      },
      (error) => { throw { message: String((error && error.message) || error) }; });
  const listen = (event, callback) => {
    const id = nextId++;
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(id, callback);
    return id;
  };
  const unlisten = (event, id) => { const set = listeners.get(event); if (set) set.delete(id); };
  const deliver = (event, payloadText) => {
    const set = listeners.get(event);
    if (!set) return;
    const payload = JSON.parse(payloadText);
    for (const [id, callback] of [...set]) {
      try { callback({ event, id, payload }); } catch (error) { console.error(error); }
    }
  };
  Object.defineProperty(window, "__orvaneDeliver", { value: deliver });
  Object.defineProperty(window, "orvane", { value: Object.freeze({ invoke, listen, unlisten }) });
})();)JS";

// `name` and `payload` are bound as arguments from the vardict that emit() builds. The guard makes
// a page without the injected API ignore the call.
constexpr const char* kDeliverCall = "if (window.__orvaneDeliver) window.__orvaneDeliver(name, payload);";

// A success holding {"a":1} gives {"ok":true,"result":{"a":1}}. A failure gives
// {"ok":false,"error":{"message":...}}, the shape that invoke() in the page API unpacks.
std::string answerText(const Result<Json>& result) {
  Json answer = Json::object();
  if (result.ok()) {
    answer["ok"] = true;
    answer["result"] = result.value();
  } else {
    answer["ok"] = false;
    answer["error"] = Json{{"message", result.error().message}};
  }
  return toCompactJson(answer);
}

// The answer reaches the page as a JS string, which invoke() parses. The reference created here is
// dropped once the reply holds the value.
void sendAnswer(JSCContext* context, WebKitScriptMessageReply* reply, const Result<Json>& result) {
  JSCValue* value = jsc_value_new_string(context, answerText(result).c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

// Returning TRUE tells WebKit that the reply will be answered. handleMessage() answers it at once
// or later from the dispatch callback.
gboolean onMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer bridge) {
  static_cast<Bridge*>(bridge)->handleMessage(message, reply);
  return TRUE;
}

}  // namespace

// If the view is already destroyed, GObject has nulled view_ and there is no weak pointer left to
// remove.
Bridge::~Bridge() {
  if (view_ != nullptr) g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
}

void Bridge::attach(WebKitWebView* view, WebKitUserContentManager* manager) {
  view_ = view;
  // Once the window is gone, the answers and events that the closing program still sends (its
  // workers ending, the last save) go nowhere.
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&view_));
  // Injected into the top frame at document start, so window.orvane exists before the page's own
  // scripts run. The script itself does nothing on other protocols.
  WebKitUserScript* script = webkit_user_script_new(kPageApi, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  g_signal_connect(manager, "script-message-with-reply-received::orvane", G_CALLBACK(onMessage), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName, nullptr);
}

void Bridge::handleMessage(JSCValue* message, WebKitScriptMessageReply* reply) {
  JSCContext* context = jsc_value_get_context(message);
  // The handler only exists in our view, but the view could show another page if a navigation
  // slipped through: such a page gets nothing.
  if (view_ == nullptr || !isInterfaceUri(webkit_web_view_get_uri(view_))) {
    sendAnswer(context, reply,
               Error(ErrorKind::Unauthorized, "Origine refusée : cette page n’est pas celle de l’application."));
    return;
  }
  // Starts as an error, so a message that is not a string gets the same refusal as malformed JSON.
  Result<Json> envelope = Error(ErrorKind::Invalid, "");
  if (jsc_value_is_string(message)) {
    char* text = jsc_value_to_string(message);
    envelope = parseJson(text);
    g_free(text);
  }
  // For example, {"command":"x"} passes, while [1] or {"command":5} is refused.
  if (!envelope.ok() || !envelope->is_object() || !envelope->contains("command") ||
      !(*envelope)["command"].is_string()) {
    sendAnswer(context, reply,
               Error(ErrorKind::Invalid, "Message invalide : un objet {command, args} en JSON est attendu."));
    return;
  }
  const std::string command = (*envelope)["command"].get<std::string>();
  const Json args = envelope->contains("args") ? (*envelope)["args"] : Json::object();

  // Both are referenced because dispatch may answer after this handler returns. The callback sends
  // the answer, then drops each reference.
  g_object_ref(context);
  webkit_script_message_reply_ref(reply);
  commands_.dispatch(command, args, [context, reply](Result<Json> result) {
    sendAnswer(context, reply, result);
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  });
}

// Nothing is sent once the view is gone or shows a page outside the private scheme. The payload
// travels as compact JSON text, which the page parses only if the event has listeners.
void Bridge::emit(const std::string& name, const Json& payload) {
  if (view_ == nullptr || !isInterfaceUri(webkit_web_view_get_uri(view_))) return;
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&arguments, "{sv}", "name", g_variant_new_string(name.c_str()));
  g_variant_builder_add(&arguments, "{sv}", "payload", g_variant_new_string(toCompactJson(payload).c_str()));
  // -1 gives the function body as a nul-terminated string. No cancellable and no callback are
  // passed, so the outcome of the call is not observed.
  webkit_web_view_call_async_javascript_function(view_, kDeliverCall, -1, g_variant_builder_end(&arguments), nullptr,
                                                 nullptr, nullptr, nullptr, nullptr);
}

}  // namespace orvane
