/*
 * Writes a text into a new file inside a folder and returns the file's path. The name is first
 * made harmless by safeName, then tried as it is and as numbered variants until an exclusive
 * create succeeds. The whole text is written and the file closed. Every failure gives an Io error.
 */
#include "platform/Downloads.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace orvane {

namespace {

std::string safeName(const std::string& name) {
  std::string out = name;
  for (char& c : out) {
    // Separators and NUL become "-", so the name cannot point into another directory.
    if (c == '/' || c == '\\' || c == '\0') c = '-';
  }
  while (!out.empty() && out.front() == '.') out.erase(out.begin());
  return out.empty() ? std::string("téléchargement") : out;
}

// "name.ext" -> "name (n).ext"; a name without extension gets the suffix at its end.
std::string numbered(const std::string& name, int n) {
  const size_t dot = name.rfind('.');
  const std::string suffix = " (" + std::to_string(n) + ")";
  // Example: ("report.csv", 2) gives "report (2).csv", and ("notes", 1) gives "notes (1)"; a dot
  // at position 0 is not treated as the start of an extension.
  if (dot == std::string::npos || dot == 0) return name + suffix;
  return name.substr(0, dot) + suffix + name.substr(dot);
}

}  // namespace

Result<std::string> saveDownloadIn(const std::string& folder, const std::string& name, const std::string& text) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return Error(ErrorKind::Io, "Dossier de téléchargement inaccessible « " + folder + " » : " + ec.message());
  const std::string base = safeName(name);
  // At most 10000 names are tried: the plain name for n = 0, then " (1)" through " (9999)".
  for (int n = 0; n < 10000; ++n) {
    const std::string path = folder + "/" + (n == 0 ? base : numbered(base, n));
    // O_EXCL: a name taken meanwhile is never overwritten.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      // EEXIST means the name is taken, so the next number is tried; any other open error ends the
      // call.
      if (errno == EEXIST) continue;
      return Error(ErrorKind::Io, "Téléchargement impossible « " + path + " » : " + std::strerror(errno));
    }
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t w = ::write(fd, text.data() + done, text.size() - done);
      // An interrupted write is retried, and short writes advance done until the whole text is
      // written.
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        const int err = errno;
        ::close(fd);
        ::unlink(path.c_str());
        return Error(ErrorKind::Io, "Téléchargement impossible « " + path + " » : " + std::strerror(err));
      }
      done += static_cast<size_t>(w);
    }
    if (::close(fd) != 0)
      return Error(ErrorKind::Io, "Téléchargement impossible « " + path + " » : " + std::strerror(errno));
    return path;
  }
  return Error(ErrorKind::Io, "Téléchargement impossible : trop de fichiers nommés « " + base + " »");
}

Result<std::string> FolderDownloads::save(const std::string& name, const std::string& /*mediaType*/,
                                          const std::string& text) {
  // The media type plays no part in where or how the file is written.
  return saveDownloadIn(folder_, name, text);
}

}  // namespace orvane
