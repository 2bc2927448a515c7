// Screens and their views. Each screen of the page has one view model here (a ScreenModel): it
// holds the screen's rules and data-dependent texts, builds the JSON view the page renders, and
// takes the screen's intents as bridge commands named "<screen>.<verb>". The page holds no
// business state: it opens a screen's view, renders every `view` event it gets for it, and sends
// intents back.
//
// Protocol:
//  - "view_open" {screen} → {screen, revision, view}: the current view; from now on every change
//    of that screen's view reaches the page as a `view` event with the same payload shape;
//  - "view_close" {screen} → null: no more `view` events for it (opening twice needs one close).
//  - event `view` {screen, revision, view}: changes made in one turn of the loop are coalesced
//    into one event per screen; `revision` grows by one per event, so the page can drop an answer
//    of view_open older than an event it already rendered.
//
// Thread rules: loop thread only. Models and the sink must outlive the hub.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "common/Json.h"
#include "platform/EventLoop.h"
#include "ui/CommandTable.h"
#include "ui/EventSink.h"

namespace orvane {

class ScreenModel {
 public:
  virtual ~ScreenModel() = default;

  // The view the page renders, built from the model's state. Cheap enough to call once per turn.
  virtual Json view() const = 0;

  // Called when the page starts (first open) or stops (last close) showing the screen; a model
  // may start or stop timers and subscriptions here.
  virtual void opened() {}
  virtual void closed() {}

  // Set by the hub: called by the model (through changed()) whenever its view may differ.
  void setChangeListener(std::function<void()> listener) { listener_ = std::move(listener); }

 protected:
  // Tells the hub the view may have changed; the hub rebuilds and sends it once per loop turn
  // while the screen is open. Safe to call often and while closed.
  void changed() {
    if (listener_) listener_();
  }

 private:
  std::function<void()> listener_;
};

class ViewHub {
 public:
  ViewHub(EventLoop& loop, EventSink& sink);
  ~ViewHub();
  ViewHub(const ViewHub&) = delete;
  ViewHub& operator=(const ViewHub&) = delete;

  // Registers `model` under the screen id `screen` (e.g. "dashboard"). Twice is a logic_error.
  void add(const std::string& screen, ScreenModel& model);

  // Adds "view_open" and "view_close" to `table`.
  void install(CommandTable& table);

  bool isOpen(const std::string& screen) const;

 private:
  struct Screen {
    ScreenModel* model = nullptr;
    int openCount = 0;
    long long revision = 0;
    bool scheduled = false;
  };
  Json payload(const std::string& screen, Screen& entry);
  void schedule(const std::string& screen);

  EventLoop& loop_;
  EventSink& sink_;
  std::map<std::string, Screen, std::less<>> screens_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orvane
