// The desktop transport of the bridge between the page and the command table.
//  - Page → host: the page API (window.orvane.invoke) posts a JSON text {command, args} to the
//    script message handler "orvane" and waits for the reply, a JSON text
//    {"ok":true,"result":...} or {"ok":false,"error":{"message":...}}.
//  - Host → page: emit() calls the page's delivery function with the event name and the payload's
//    JSON text passed as arguments; no page data is ever pasted into script source.
// Only pages of the private scheme are answered; messages from any other page are refused. A
// message does not say which frame sent it, so the view's own URI stands for the sender: the
// view's navigation policy keeps the view and every frame in it on the private scheme.
// Thread rules: main thread only.
#pragma once

#include <webkit2/webkit2.h>

#include "ui/CommandTable.h"
#include "ui/EventSink.h"

namespace orvane {

class Bridge final : public EventSink {
 public:
  // `commands` must outlive the bridge.
  explicit Bridge(const CommandTable& commands) : commands_(commands) {}
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;
  ~Bridge() override;

  // Installs the page API script and the message handler on `manager`, which belongs to `view`.
  // Call once, before the view loads its first page. Once the view is destroyed, the bridge sends
  // nothing more.
  void attach(WebKitWebView* view, WebKitUserContentManager* manager);

  void emit(const std::string& name, const Json& payload) override;

  // Answers one message posted by the page of `view`. Exposed for the signal handler.
  void handleMessage(JSCValue* message, WebKitScriptMessageReply* reply);

 private:
  const CommandTable& commands_;
  WebKitWebView* view_ = nullptr;
};

}  // namespace orvane
