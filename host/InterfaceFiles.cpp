/*
 * Answers the private scheme's paths from the compiled table of Brotli-compressed files. resolve
 * maps a request path onto a table entry by trying fallbacks in turn, decompress unpacks that
 * entry and checks its length, and mediaTypeFor picks the content type from the path's extension.
 * The table is only read, never changed.
 */
#include "host/InterfaceFiles.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

namespace orvane {

namespace {
constexpr std::string_view kIndex = "/index.html";
}

// A linear scan that compares whole paths, so the first entry with an equal path wins and a prefix
// never matches.
const EmbeddedFile* InterfaceFiles::find(std::string_view path) const {
  auto it = std::find_if(files_.begin(), files_.end(), [path](const EmbeddedFile& f) { return path == f.path; });
  return it == files_.end() ? nullptr : &*it;
}

const EmbeddedFile* InterfaceFiles::resolve(std::string_view path) const {
  if (path.empty() || path == "/") return find(kIndex);
  std::string candidate(path);
  // A path without a leading slash gets one. So "docs/" is tried as "/docs/", then "/docs/.html",
  // then, with the trailing slash dropped, "/docs/index.html", and last as "/index.html".
  if (candidate.front() != '/') candidate.insert(candidate.begin(), '/');
  if (const EmbeddedFile* f = find(candidate)) return f;
  if (const EmbeddedFile* f = find(candidate + ".html")) return f;
  std::string base = candidate;
  if (base.back() == '/') base.pop_back();
  if (const EmbeddedFile* f = find(base + kIndex.data())) return f;
  return find(kIndex);
}

Result<std::string> decompress(const EmbeddedFile& file) {
  std::string out(file.size, '\0');
  std::size_t decodedSize = out.size();
  // `out.data()` is writable for size() bytes; an empty file still needs a valid pointer.
  auto* dest = reinterpret_cast<std::uint8_t*>(out.empty() ? nullptr : out.data());
  // An empty file gives no buffer, so the decoder is handed this byte as a non-null target.
  // decodedSize, which is zero, still tells it that nothing may be written.
  std::uint8_t dummy = 0;
  BrotliDecoderResult r =
      BrotliDecoderDecompress(file.compressedSize, file.compressed, &decodedSize, dest ? dest : &dummy);
  if (r != BROTLI_DECODER_RESULT_SUCCESS || decodedSize != file.size) {
    return Error(ErrorKind::Invalid, std::string("corrupt embedded file ") + file.path);
  }
  return out;
}

std::string_view mediaTypeFor(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kTypes = {{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".jpg", "image/jpeg"},
      {".webp", "image/webp"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain"},
  }};
  std::size_t slash = path.rfind('/');
  std::size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a directory, so "/v1.2/readme" has no extension.
  // Extensions compare case-sensitively, so ".JS" falls to the default.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "application/octet-stream";
  }
  std::string_view ext = path.substr(dot);
  for (const auto& [suffix, type] : kTypes) {
    if (ext == suffix) return type;
  }
  return "application/octet-stream";
}

}  // namespace orvane
