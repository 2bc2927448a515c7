// Everything the page works with behind the bridge: the event loop, the device's storage, the one
// LedgerStore with its vault binding and Drive operations, the loopback sign-in listener, and the
// bridge commands that reach them.
//
// Thread rule: made, used and destroyed on the main thread.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>

#include "google/OAuthCodeChannel.h"
#include "host/GtkFilePicker.h"
#include "host/GtkFolderPicker.h"
#include "ledger/LedgerStore.h"
#include "platform/BrowserOpener.h"
#include "platform/GlibEventLoop.h"
#include "platform/LoopbackListener.h"
#include "platform/SecretCredentialStore.h"
#include "platform/SoupHttpClient.h"
#include "ui/CommandTable.h"
#include "ui/EventSink.h"
#include "ui/StoreCommands.h"
#include "vault/DeviceCache.h"
#include "vault/DriveOperations.h"
#include "vault/VaultBinding.h"

namespace orvane {

class AppServices {
 public:
  // Registers the store's, the vault's and the Drive commands and `oauth_loopback_port` on
  // `commands`. `automation` (the test switch) adds `automation_pick_folder` {path} and
  // `automation_pick_file` {path}: the next folder / file chooser answers that path instead of
  // opening.
  AppServices(CommandTable& commands, BrowserOpener& browser, bool automation);
  ~AppServices();
  AppServices(const AppServices&) = delete;
  AppServices& operator=(const AppServices&) = delete;

  // The setup step, once the window exists: binds the loopback listener (its failure stops the
  // program), starts forwarding the store's state to the page and starts the store (device cache,
  // then the reopen of the last vault).
  Status setup(GtkApplication* application, EventSink& events);
  // The desktop's chooser of a file to open.
  FilePicker& filePicker();

  // The last window closed: a change step still pending is saved to the device cache now.
  void shutdown();

 private:
  class Picker;
  void installCommands(CommandTable& commands, bool automation);

  GlibEventLoop loop_;
  std::unique_ptr<SettingsStore> settings_;
  std::unique_ptr<DeviceDatabase> database_;
  DeviceCache cache_;
  LedgerStore store_;
  std::unique_ptr<Picker> picker_;
  VaultBinding binding_;
  OAuthCodeChannel codes_;
  SoupHttpClient http_;
  SecretCredentialStore credentials_;
  std::unique_ptr<LoopbackListener> listener_;
  DriveOperations drive_;
  EventSink* events_ = nullptr;
  std::unique_ptr<StateEventForwarder> forwarder_;
};

}  // namespace orvane
