#include "host/AppServices.h"

#include <iostream>

#include "host/StartupMoments.h"
#include "platform/DownloadFolder.h"
#include "platform/SqliteDeviceStore.h"
#include "ui/DriveCommands.h"
#include "ui/ExportCommands.h"
#include "ui/VaultCommands.h"
#include "vault/DeviceSettings.h"

namespace orvane {

AppServices::AppServices(CommandTable& commands, BrowserOpener& browser, DriveOperationsConfig drive)
    : settings_(openDeviceSettings()),
      database_(openTarnixDatabase()),
      cache_(loop_, *database_),
      store_(loop_, systemClock(), cache_, deviceIdFrom(*settings_),
             [](const std::string& line) { std::cerr << line << '\n'; }),
      binding_(store_, cache_, *database_, settings_.get(), folders_),
      drive_(loop_, http_, systemClock(), credentials_, settings_.get(), codes_,
             DriveHost{[this]() -> std::optional<std::uint16_t> {
                         if (!listener_) return std::nullopt;
                         return listener_->port();
                       },
                       DriveHost::browserOn(loop_, browser)},
             binding_, store_, *database_, std::move(drive)) {
  binding_.setDriveHooks(drive_.hooks());
  // The `state` event's observer goes before the screens' ones, so that a change reaches the page
  // as `state` first, before the screens' views are built again.
  forwarder_ = std::make_unique<StateEventForwarder>(store_, viewEvents_);
  screens_ = std::make_unique<Screens>(ScreenServices{loop_, systemClock(), store_, binding_, drive_, *database_,
                                                      settings_.get(), downloads_, folders_, files_},
                                       viewEvents_);
  installCommands(commands);
}

AppServices::~AppServices() {
  // Whatever happened before, no worker may outlive the objects below it.
  shutdown();
}

Status AppServices::setup(GtkWindow* window, EventSink& events) {
  window_ = window;
  events_ = &events;
  viewEvents_.setTarget(&events);
  // The listener thread hands each redirect to the sign-in under way and, on the main thread, a
  // code to the page as the event "oauth://code".
  auto listener = LoopbackListener::start([this](const LoopbackRedirect& redirect) {
    codes_.publish({redirect.code, redirect.state, redirect.error});
    if (redirect.error) return;
    loop_.post([this, code = redirect.code] {
      if (events_) events_->emit("oauth://code", Json(code));
    });
  });
  if (!listener.ok()) return listener.error();
  listener_ = std::move(listener.value());
  return Status::success();
}

void AppServices::start() {
  binding_.holdStartupSync();
  binding_.init([] { startup::note("host:vault ready"); });
  loop_.startTimer(kStartupSyncHold, [this] { binding_.releaseStartupSync(); });
}

void AppServices::firstFramePainted() { binding_.releaseStartupSync(); }

bool AppServices::shutdown() {
  if (stopped_) return idle_;
  stopped_ = true;
  // No more events to a page that is gone; no sign-in keeps the process waiting for a browser.
  forwarder_.reset();
  viewEvents_.setTarget(nullptr);
  events_ = nullptr;
  drive_.cancelSignIn();
  // The edit not synced yet (a pending change step, or one that a running sync may not finish
  // with) is in the device cache before anything stops.
  binding_.saveBeforeExit();
  // Workers: nothing new starts, nothing queued runs, the running jobs get a bounded time.
  idle_ = loop_.shutdown(kShutdownWait);
  return idle_;
}

void AppServices::installCommands(CommandTable& commands) {
  installStoreCommands(commands, store_);
  installVaultCommands(commands, binding_, *database_, loop_);
  installExportCommands(commands, store_, binding_, downloads_);
  installDriveCommands(commands, drive_);
  screens_->install(commands);
}

}  // namespace orvane
