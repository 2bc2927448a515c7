// The view model of the vault chooser: the recent vaults, the busy marker ("local", "drive",
// "recent") that disables every action while one runs, the error of the last action (a cancelled
// folder choice or sign-in shows none) and the store's diagnostic of the automatic reopen.
//
// Intents (bridge commands), each answered at once with null; the outcome reaches the page in
// the view:
//  - "chooser.open_local" {}: the folder chooser, then a new or existing vault in that folder;
//  - "chooser.connect_drive" {}: the Drive sign-in; on success the Drive folder browser shows;
//  - "chooser.cancel_sign_in" {}: gives up a sign-in that waits for the browser;
//  - "chooser.open_recent" {key}: binds the recent vault with that key.
// Ignored while another action is busy.
//
// Thread rule: loop thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/Result.h"
#include "ledger/LedgerStore.h"
#include "ui/CommandTable.h"
#include "ui/ViewHub.h"
#include "vault/StoreRef.h"

namespace orvane {

struct ChooserActions {
  using Done = std::function<void(Status)>;
  std::function<void(Done)> openLocal;
  std::function<void(Done)> connectDrive;
  std::function<void()> cancelSignIn;
  std::function<void(const StoreRef&, Done)> bind;
  // The recent vaults, most recent first.
  std::function<void(std::function<void(Result<std::vector<StoreRef>>)>)> listRecent;
  // Drive is connected: the folder browser takes the chooser's place.
  std::function<void()> showDrive;
};

// Whether an action's error message means the user gave up ("annul" or "cancel", any case).
bool isCancelMessage(const std::string& message);

class ChooserModel final : public ScreenModel {
 public:
  ChooserModel(LedgerStore& store, ChooserActions actions);
  ~ChooserModel() override;
  ChooserModel(const ChooserModel&) = delete;
  ChooserModel& operator=(const ChooserModel&) = delete;

  Json view() const override;
  // Each time the chooser is shown: the recent list is read again and the last error cleared.
  void opened() override;
  void install(CommandTable& table);

  const std::string& busy() const { return busy_; }
  const std::string& error() const { return error_; }

  // The one wrapper of every action: busy marker, error cleared, then the action; a failure's
  // message becomes the error unless it is a cancel; the busy marker is cleared in every case.
  // Returns false (and runs nothing) while another action is busy.
  bool run(const std::string& kind, std::function<void(ChooserActions::Done)> action,
           std::function<void()> succeeded = {});

 private:
  void readRecent();

  LedgerStore& store_;
  ChooserActions actions_;
  int token_ = 0;
  std::vector<StoreRef> recent_;
  std::string busy_;
  std::string busyKey_;
  std::string error_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orvane
