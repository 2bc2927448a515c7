// Asking the user for the folder of a local vault.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/FolderPicker.h"

namespace orvane {

inline constexpr const char* kStoreFolderTitle = "Choisir (ou créer) le dossier de ton plan";

// Opens the host's folder chooser (a folder, single choice, the title above). `done` gets the
// chosen folder's path, or nullopt when the user cancelled. Loop thread.
inline void pickStoreFolder(FolderPicker& picker, std::function<void(std::optional<std::string>)> done) {
  picker.pickFolder(kStoreFolderTitle, std::move(done));
}

}  // namespace orvane
