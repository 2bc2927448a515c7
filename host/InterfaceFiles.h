// Looking up and unpacking the interface files served by the private URL scheme.
// Thread rules: an InterfaceFiles is immutable after construction; callable from any thread.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "common/Result.h"
#include "host/EmbeddedFiles.h"

namespace orvane {

class InterfaceFiles {
 public:
  // `files` must stay alive as long as this object (the generated table is static).
  explicit InterfaceFiles(std::span<const EmbeddedFile> files) : files_(files) {}

  // The file stored under exactly `path`, or nullptr.
  const EmbeddedFile* find(std::string_view path) const;

  // The file that answers a request for `path`: an empty path or "/" means "/index.html";
  // otherwise the path itself, then the path + ".html", then the path + "/index.html", and
  // finally "/index.html", so that an unknown page reaches the start page whose router decides.
  // nullptr only when the table has no "/index.html" at all.
  const EmbeddedFile* resolve(std::string_view path) const;

 private:
  std::span<const EmbeddedFile> files_;
};

// The decompressed bytes of `file`. Fails (kind Invalid) when the stream is corrupt or does not
// unpack to the recorded size.
[[nodiscard]] Result<std::string> decompress(const EmbeddedFile& file);

// The media type served for `path`, from its extension ("text/html", "text/javascript", ...);
// "application/octet-stream" for an unknown extension.
std::string_view mediaTypeFor(std::string_view path);

}  // namespace orvane
