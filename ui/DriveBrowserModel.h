// The view model of the Drive folder browser: the path from "Mon Drive" to the current folder,
// the current folder's sub-folders, the listing under way, the opening or creation of the vault
// and the error of the last listing or opening.
//
// Listings may overlap when the user moves quickly: each listing is numbered, and an answer that
// is not the one of the latest listing is dropped, so the screen always ends up showing the
// sub-folders of the current folder.
//
// Intents (bridge commands), answered at once with null:
//  - "drive.enter" {id}: moves into that sub-folder of the current listing;
//  - "drive.crumb" {index}: cuts the path after that entry;
//  - "drive.retry" {}: lists the current folder again;
//  - "drive.use" {}: opens the vault in the current folder, creating it when the marker is missing;
//  - "drive.back" {}: back to the vault chooser.
// Moves and "Retour" are ignored while the vault is being opened; "Utiliser ce dossier" while a
// listing runs or the vault is being opened.
//
// Thread rule: loop thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/Result.h"
#include "google/GoogleDriveBackend.h"
#include "ui/CommandTable.h"
#include "ui/ViewHub.h"

namespace orvane {

struct DriveBrowserActions {
  std::function<void(const std::string& parentId, std::function<void(Result<std::vector<DriveFolder>>)>)> listFolders;
  std::function<void(const std::string& folderId, std::function<void(Result<bool>)>)> hasPlan;
  std::function<void(const std::string& folderId, const std::string& name, std::function<void(Status)>)> openAt;
  // "Retour": the chooser comes back.
  std::function<void()> back;
};

class DriveBrowserModel final : public ScreenModel {
 public:
  explicit DriveBrowserModel(DriveBrowserActions actions);
  ~DriveBrowserModel() override = default;
  DriveBrowserModel(const DriveBrowserModel&) = delete;
  DriveBrowserModel& operator=(const DriveBrowserModel&) = delete;

  Json view() const override;
  // Each time the browser is shown it starts at "Mon Drive" and lists it.
  void opened() override;
  void install(CommandTable& table);

  const std::vector<DriveFolder>& path() const { return path_; }
  const std::vector<DriveFolder>& folders() const { return folders_; }
  bool loading() const { return loading_; }
  bool opening() const { return opening_; }
  const std::string& error() const { return error_; }

  void enter(const std::string& id);
  void crumb(size_t index);
  void list();
  void use();

 private:
  DriveBrowserActions actions_;
  std::vector<DriveFolder> path_;
  std::vector<DriveFolder> folders_;
  bool loading_ = false;
  bool opening_ = false;
  std::string openingLabel_ = "Ouverture…";
  std::string error_;
  std::uint64_t listing_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orvane
