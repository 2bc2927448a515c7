// The view model of the application's shell: what fills the window (loading screen, vault
// chooser, Drive folder browser or the frame with its four tabs), the frame's vault button,
// refresh controls, sync banner and pending badge, the theme, and the focus rule.
//
// Intents (bridge commands):
//  - "shell.refresh" {}: an interactive refresh (refresh button, banner's "Réessayer", F5);
//    ignored while a sync runs;
//  - "shell.focus" {}: the window gained focus or its content became visible (the page sends it
//    only while the content is visible): a silent refresh, at most one per 4000 ms;
//  - "shell.switch_store" {}: leaves the vault; the chooser comes back;
//  - "shell.set_theme" {theme: "dark" | "light"}: applies and stores the theme.
//
// While the model lives (the window is open) and a vault is bound, a silent refresh also runs
// every 5 minutes, so that the entries of this device reach the vault and the other devices'
// entries reach this one even when nothing else asks for a sync.
//
// Thread rule: loop thread only.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "ledger/LedgerStore.h"
#include "platform/EventLoop.h"
#include "platform/SettingsStore.h"
#include "ui/CommandTable.h"
#include "ui/ViewHub.h"

namespace orvane {

// The settings key of the theme and how a stored value reads: "light" is light, anything else
// (nothing, a damaged value, an unreadable store) is dark.
inline constexpr const char* kThemeKey = "coffre-theme";
std::string readStoredTheme(SettingsStore* settings);

// What the shell does with the vault: the binding's refresh and switchStore.
struct ShellActions {
  std::function<void(bool silent)> refresh;
  std::function<void()> switchStore;
};

// A fixed English code of the vault's messages followed by its French explanation, for the sync
// banner (`retryHint`: the explanation may point at "Réessayer") or the chooser's diagnostic box.
std::string explainVaultMessage(const std::string& message, bool retryHint);

class ShellModel final : public ScreenModel {
 public:
  static constexpr std::chrono::milliseconds kFocusQuiet{4000};
  static constexpr std::chrono::milliseconds kQuietSyncEvery{5 * 60 * 1000};

  // `settings` may be null (the theme is then dark and not stored).
  ShellModel(LedgerStore& store, EventLoop& loop, SettingsStore* settings, ShellActions actions);
  ~ShellModel() override;
  ShellModel(const ShellModel&) = delete;
  ShellModel& operator=(const ShellModel&) = delete;

  Json view() const override;
  void install(CommandTable& table);

  // The Drive folder browser takes the chooser's place (the chooser's Drive flag).
  void setDriveShown(bool shown);
  bool driveShown() const { return driveShown_; }
  const std::string& theme() const { return theme_; }
  // Called after each theme change with the new theme (the host re-applies it to the window).
  void onThemeChanged(std::function<void(const std::string&)> listener) { themeListener_ = std::move(listener); }

  // The focus rule: a silent refresh unless one was asked less than 4000 ms ago.
  void focusGained();

 private:
  LedgerStore& store_;
  EventLoop& loop_;
  SettingsStore* settings_;
  ShellActions actions_;
  int token_ = 0;
  bool driveShown_ = false;
  std::string theme_;
  EventLoop::TimerId quietTimer_ = 0;
  EventLoop::TimerId quietSyncTimer_ = 0;
  void quietSync();
  std::function<void(const std::string&)> themeListener_;
};

}  // namespace orvane
