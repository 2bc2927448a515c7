/*
 * Keeps one entry per registered screen model and turns its change notifications into at most one
 * posted `view` event per screen per loop turn, only while the screen is open. add() points the
 * model's listener at schedule(), which sets the entry's scheduled flag and posts a task that
 * clears it, bumps revision and emits the payload. The view_open and view_close commands keep
 * openCount and call opened() on the first open and closed() on the last close.
 */
#include "ui/ViewHub.h"

#include <stdexcept>

#include "common/JsonMember.h"

namespace orvane {

ViewHub::ViewHub(EventLoop& loop, EventSink& sink) : loop_(loop), sink_(sink) {}

ViewHub::~ViewHub() {
  // Cleared so a model that outlives the hub never calls schedule() on it.
  for (auto& [name, entry] : screens_) entry.model->setChangeListener({});
}

void ViewHub::add(const std::string& screen, ScreenModel& model) {
  // Checked before operator[], which would create the entry.
  if (screens_.count(screen)) throw std::logic_error("screen registered twice: " + screen);
  screens_[screen].model = &model;
  model.setChangeListener([this, screen] { schedule(screen); });
}

bool ViewHub::isOpen(const std::string& screen) const {
  auto it = screens_.find(screen);
  return it != screens_.end() && it->second.openCount > 0;
}

Json ViewHub::payload(const std::string& screen, Screen& entry) {
  return Json{{"screen", screen}, {"revision", entry.revision}, {"view", entry.model->view()}};
}

void ViewHub::schedule(const std::string& screen) {
  auto it = screens_.find(screen);
  // Changes while closed are dropped, since view_open answers with a fresh view; a pending task
  // builds the view when it runs, so it carries later changes too.
  if (it == screens_.end() || it->second.openCount == 0 || it->second.scheduled) return;
  it->second.scheduled = true;
  // alive_ dies with the hub, so a task that runs after that returns without touching `this`.
  loop_.post([this, screen, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.expired()) return;
    auto found = screens_.find(screen);
    if (found == screens_.end()) return;
    Screen& entry = found->second;
    // Cleared first so that a change after this point posts a new task.
    entry.scheduled = false;
    if (entry.openCount == 0) return;
    // The first event after an open answering revision 0 carries 1.
    ++entry.revision;
    sink_.emit("view", payload(screen, entry));
  });
}

void ViewHub::install(CommandTable& table) {
  table.add("view_open", [this](const Json& args, Reply reply) {
    const std::string screen = textMember(args, "screen");
    auto it = screens_.find(screen);
    if (it == screens_.end()) {
      reply(Error(ErrorKind::NotFound, "Écran inconnu : " + screen));
      return;
    }
    Screen& entry = it->second;
    // Only the 0→1 step calls opened(); a second open just answers with the current view.
    if (entry.openCount++ == 0) {
      // The answer carries the view as opened() leaves it: changes made inside opened() need no
      // event of their own (later ones, e.g. from work it starts, do).
      const bool wasScheduled = entry.scheduled;
      entry.scheduled = true;
      entry.model->opened();
      entry.scheduled = wasScheduled;
    }
    reply(payload(screen, entry));
  });
  table.add("view_close", [this](const Json& args, Reply reply) {
    auto it = screens_.find(textMember(args, "screen"));
    // An unknown or closed screen is ignored and still answered; the count never drops below zero.
    if (it != screens_.end() && it->second.openCount > 0 && --it->second.openCount == 0) it->second.model->closed();
    reply(Json());
  });
}

}  // namespace orvane
