// Everything the page works with behind the bridge: the event loop, the device's storage, the one
// LedgerStore with its vault binding and Drive operations, the loopback sign-in listener, and the
// bridge commands that reach them.
//
// Thread rule: made, used and destroyed on the main thread.
#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "google/DriveOperations.h"
#include "google/OAuthCodeChannel.h"
#include "host/GtkFilePicker.h"
#include "host/GtkFolderPicker.h"
#include "ledger/LedgerStore.h"
#include "platform/BrowserOpener.h"
#include "platform/DownloadFolder.h"
#include "platform/Downloads.h"
#include "platform/GlibEventLoop.h"
#include "platform/LoopbackListener.h"
#include "platform/SecretCredentialStore.h"
#include "platform/SoupHttpClient.h"
#include "ui/AutomationCommands.h"
#include "ui/CommandTable.h"
#include "ui/EventSink.h"
#include "ui/Screens.h"
#include "ui/StoreCommands.h"
#include "vault/DeviceCache.h"
#include "vault/VaultBinding.h"

namespace orvane {

class AppServices {
 public:
  // Registers the store's, the vault's, the exports' and the Drive commands on `commands`. `browser`
  // opens the Drive sign-in page; `drive` holds the Google client and addresses.
  AppServices(CommandTable& commands, BrowserOpener& browser, DriveOperationsConfig drive);
  ~AppServices();
  AppServices(const AppServices&) = delete;
  AppServices& operator=(const AppServices&) = delete;

  // Starts the store as soon as the program starts, while the toolkit and the web view start: the
  // device cache is read on a worker, then the last vault is reopened. The page, when it asks,
  // finds the ledger already there. Once only.
  void start();
  // The window's first frame is painted: the vault's start-up sync, held back until then (or
  // kStartupSyncHold after start() at the latest) so that it does not slow the start, may run.
  void firstFramePainted();
  static constexpr std::chrono::milliseconds kStartupSyncHold{3000};
  // The setup step, once the window exists: binds the loopback listener (its failure stops the
  // program) and starts forwarding the store's state to the page.
  Status setup(GtkWindow* window, EventSink& events);
  // The last window closed: sign-ins under way are cancelled, a change step still pending (or an
  // edit that a running sync carries) is saved to the device cache, the worker jobs not started
  // are dropped, and the running ones get kShutdownWait to end. Returns whether they all ended;
  // when one still runs, the objects it uses must not be destroyed: the caller ends the process
  // without destroying this. Runs once; later calls give the same answer.
  bool shutdown();
  static constexpr std::chrono::milliseconds kShutdownWait{1000};

  // The folder chooser the vault commands use; the window tests answer it in advance.
  PresetFolderPicker& folderPicker() { return folders_; }
  // The chooser of a file to open (a statement, a backup); the window tests answer it in advance.
  PresetFilePicker& filePicker() { return files_; }
  // The page's screens (their view models and the theme).
  Screens& screens() { return *screens_; }

 private:
  void installCommands(CommandTable& commands);

  GlibEventLoop loop_;
  std::unique_ptr<SettingsStore> settings_;
  std::unique_ptr<DeviceDatabase> database_;
  DeviceCache cache_;
  LedgerStore store_;
  GtkWindow* window_ = nullptr;  // the dialogs' parent
  GtkFolderPicker gtkFolders_{[this]() -> GtkWindow* { return window_; }};
  PresetFolderPicker folders_{gtkFolders_};
  GtkFilePicker gtkFiles_{[this]() -> GtkWindow* { return window_; }};
  PresetFilePicker files_{gtkFiles_};
  FolderDownloads downloads_{downloadFolder()};
  VaultBinding binding_;
  OAuthCodeChannel codes_;
  SoupHttpClient http_;
  SecretCredentialStore credentials_;
  std::unique_ptr<LoopbackListener> listener_;
  DriveOperations drive_;
  EventSink* events_ = nullptr;
  std::unique_ptr<StateEventForwarder> forwarder_;
  bool stopped_ = false;
  bool idle_ = true;
  // The screens, built last and destroyed first; their `view` events and the `state` events wait
  // for the window.
  ForwardingEventSink viewEvents_;
  std::unique_ptr<Screens> screens_;
};

}  // namespace orvane
