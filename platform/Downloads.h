// Handing a file to the user: the text is written into a download folder under the given name;
// when that name is taken, the first free name of "name (1).ext", "name (2).ext", ... is used.
// Existing files are never replaced.
//
// Thread rule: BLOCKING; call from a worker thread.
// Safe forms: the name comes from the page, so "/" and "\" in it become "-", a leading dot is
// dropped and an empty name becomes "téléchargement"; the file never lands outside the folder.
#pragma once

#include <string>

#include "common/Result.h"

namespace orvane {

class Downloads {
 public:
  virtual ~Downloads() = default;
  // Writes the file and returns its absolute path. `mediaType` ("text/csv;charset=utf-8",
  // "application/json") does not choose the folder; it is kept for hosts that need it.
  virtual Result<std::string> save(const std::string& name, const std::string& mediaType, const std::string& text) = 0;
};

// Downloads into one folder (created when missing): the user's download folder on the desktop
// (platform/DownloadFolder.h), a temporary folder in tests.
class FolderDownloads final : public Downloads {
 public:
  explicit FolderDownloads(std::string folder) : folder_(std::move(folder)) {}
  Result<std::string> save(const std::string& name, const std::string& mediaType, const std::string& text) override;

 private:
  std::string folder_;
};

// The same as FolderDownloads{folder}.save, without a media type.
Result<std::string> saveDownloadIn(const std::string& folder, const std::string& name, const std::string& text);

}  // namespace orvane
