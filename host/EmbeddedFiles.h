// The interface files compiled into the program: each file Brotli-compressed, keyed by its
// absolute path ("/index.html", "/assets/app.js"). The table is generated at build time by
// host/tools/EmbedFiles.cpp from the bundled page.
#pragma once

#include <cstddef>
#include <span>

namespace orvane {

struct EmbeddedFile {
  const char* path;                 // absolute, begins with "/"
  const unsigned char* compressed;  // Brotli stream
  std::size_t compressedSize;
  std::size_t size;  // bytes once decompressed
};

// The generated table, sorted by path. Never empty in a correct build ("/index.html" is in it).
std::span<const EmbeddedFile> embeddedInterfaceFiles();

}  // namespace orvane
