// The page's screens behind the bridge: the ViewHub and one view model per screen, built from the
// services they need. The host builds one Screens over its real services and calls install() once
// with the bridge's command table; tests build it over fakes.
//
// Adding a screen: a member for its model (built in the constructor from `services`), then in
// the constructor body `hub_.add("<screen>", model)`, and in install() its intents. The marked
// places below say where.
//
// Thread rule: loop thread only. The services and the sink must outlive the screens.
#pragma once

#include <string>

#include "google/DriveOperations.h"
#include "ledger/LedgerStore.h"
#include "platform/Clock.h"
#include "platform/DeviceDatabase.h"
#include "platform/Downloads.h"
#include "platform/EventLoop.h"
#include "platform/FilePicker.h"
#include "platform/FolderPicker.h"
#include "platform/SettingsStore.h"
#include "ui/ChooserModel.h"
#include "ui/CommandTable.h"
#include "ui/DashboardModel.h"
#include "ui/DriveBrowserModel.h"
#include "ui/EntryFormModel.h"
#include "ui/EventSink.h"
#include "ui/HistoryModel.h"
#include "ui/ShellModel.h"
#include "ui/StatementCheckModel.h"
#include "ui/ViewHub.h"
#include "vault/VaultBinding.h"

namespace orvane {

struct ScreenServices {
  EventLoop& loop;
  const Clock& clock;
  LedgerStore& store;
  VaultBinding& binding;
  DriveOperations& drive;
  DeviceDatabase& database;  // blocking: workers only
  SettingsStore* settings;   // may be null
  Downloads& downloads;      // blocking: workers only
  FolderPicker& folders;
  FilePicker& files;
};

// An event sink that passes events on to another one once it is set, and drops them before (the
// bridge exists only once the window does) and after it is cleared.
class ForwardingEventSink final : public EventSink {
 public:
  void setTarget(EventSink* target) { target_ = target; }
  void emit(const std::string& name, const Json& payload) override {
    if (target_ != nullptr) target_->emit(name, payload);
  }

 private:
  EventSink* target_ = nullptr;
};

class Screens {
 public:
  Screens(const ScreenServices& services, EventSink& sink);
  ~Screens();
  Screens(const Screens&) = delete;
  Screens& operator=(const Screens&) = delete;

  // Adds view_open, view_close and every screen's intents to `table`.
  void install(CommandTable& table);

  ViewHub& hub() { return hub_; }
  ShellModel& shell() { return shell_; }
  ChooserModel& chooser() { return chooser_; }
  DriveBrowserModel& driveBrowser() { return driveBrowser_; }
  StatementCheckModel& statementCheck() { return statementCheck_; }

 private:
  ScreenServices services_;
  ShellModel shell_;
  ChooserModel chooser_;
  DriveBrowserModel driveBrowser_;
  // Screens of the tabs: their models go here ("dashboard", "saisie", "historique", "import").
  DashboardModel dashboard_;
  EntryFormModel entryForm_;
  HistoryModel history_;
  StatementCheckModel statementCheck_;

  // Last: the hub is destroyed before the models it holds.
  ViewHub hub_;
};

}  // namespace orvane
