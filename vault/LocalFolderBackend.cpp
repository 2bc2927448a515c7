/*
 * Keeps a vault's files as plain files under a root folder; paths are relative with '/'
 * separators, and join maps them onto the root's own separator. write puts the text in a new
 * temporary file beside the target, syncs it, renames it over the target and syncs the folder, so
 * a reader sees either the old whole text or the new one. Leftovers of interrupted writes are
 * swept when ".orvane" is written. Reads return UTF-8 text with a leading byte-order mark dropped.
 * Stamps built from a file's status let callers tell unchanged files apart without reading them,
 * and a stamp is empty while its file changed too recently to vouch for.
 */
#include "vault/LocalFolderBackend.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "common/Random.h"
#include "common/Unicode.h"

namespace orvane {

namespace {

// Every temporary file starts with this prefix; list, listStamped and sweepTemporaryFiles
// recognise temporary files by it.
constexpr std::string_view kTempPrefix = ".orvane-tmp-";
constexpr std::time_t kLeftoverAgeSeconds = 60;

Error ioError(const char* what, const std::string& path, int err) {
  return Error(ErrorKind::Io, std::string(what) + " « " + path + " » : " + std::strerror(err));
}

// ::write may take fewer bytes than asked, so the loop resumes where it stopped, and it retries
// after a signal interruption (EINTR).
Status writeAll(int fd, std::string_view text, const std::string& path) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return ioError("Écriture impossible de", path, errno);
    }
    done += static_cast<size_t>(n);
  }
  return Status::success();
}

// Creates the folder and any missing parents, parents first, by recursing on the last '/' or '\\'.
// An existing directory is success, while an existing non-directory fails with ENOTDIR. EEXIST
// from mkdir also counts as success, so a folder made at the same moment by someone else does not
// fail. Example: "a/b/c" with only "a" present makes "a/b", then "a/b/c".
Status makeFolders(const std::string& folder) {
  if (folder.empty()) return Status::success();
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Status::success();
    return ioError("Création du dossier impossible :", folder, ENOTDIR);
  }
  const size_t cut = folder.find_last_of("/\\");
  // cut > 0 keeps a leading "/" from recursing into an empty path.
  if (cut != std::string::npos && cut > 0) {
    if (Status s = makeFolders(folder.substr(0, cut)); !s.ok()) return s;
  }
  if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
    return ioError("Création du dossier impossible :", folder, errno);
  }
  return Status::success();
}

// A file's times give no proof of sameness while its last change is this close to the present:
// another change within the same tick of the file system's clock (two seconds on the coarsest
// ones) could leave size and times as they were. Files changed since are read again.
constexpr std::int64_t kStampSettleNs = 2'000'000'000;

std::int64_t nanoseconds(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

std::string stampFor(const struct stat& st, std::int64_t nowNs) {
  // The change time moves with every change of the content, whoever makes it, and no program can
  // set it back; the inode tells a file renamed over the old one. Either time in the future (a
  // clock of another machine ahead of this one) vouches for nothing either.
  const std::int64_t settled = nowNs - kStampSettleNs;
  // Example: with now at 100 s and a change time of 99 s, 99 > 98, so the stamp is empty and the
  // file counts as changed; with a change time of 97 s the stamp is built.
  if (nanoseconds(st.st_mtim) > settled || nanoseconds(st.st_ctim) > settled) return std::string();
  // Device, inode, size, modification time and change time, joined with colons: a difference in
  // any of them gives another stamp.
  return std::to_string(st.st_dev) + ':' + std::to_string(st.st_ino) + ':' + std::to_string(st.st_size) + ':' +
         std::to_string(nanoseconds(st.st_mtim)) + ':' + std::to_string(nanoseconds(st.st_ctim));
}

// Eight random bytes become sixteen lowercase hex digits after the prefix. The O_EXCL open in
// write still refuses a name that already exists.
std::string temporaryName() {
  unsigned char bytes[8];
  secureRandomBytes(bytes, sizeof bytes);
  static const char* hex = "0123456789abcdef";
  std::string name(kTempPrefix);
  for (unsigned char b : bytes) {
    name += hex[b >> 4];
    name += hex[b & 0xF];
  }
  return name;
}

}  // namespace

LocalFolderBackend::LocalFolderBackend(std::string root) : root_(std::move(root)) {}

std::int64_t LocalFolderBackend::nowNs() const {
  // clockForTest_, when set, supplies the time in place of the real-time clock that file times are
  // measured against.
  if (clockForTest_) return clockForTest_();
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return nanoseconds(now);
}

// The separator is '\\' when the root holds one, else '/'. One trailing separator is dropped, and
// every '/' in relative becomes that separator. Example: root "C:\\v\\" and "cycles/a.json" give
// "C:\\v\\cycles\\a.json".
std::string LocalFolderBackend::join(const std::string& root, const std::string& relative) {
  const char sep = root.find('\\') != std::string::npos ? '\\' : '/';
  std::string out = root;
  if (!out.empty() && (out.back() == '/' || out.back() == '\\')) out.pop_back();
  out += sep;
  for (char c : relative) out += c == '/' ? sep : c;
  return out;
}

// Returns what comes before the last separator of the kind join would choose, or empty when there
// is none: "/v/x" gives "/v", and "/x" gives "".
std::string LocalFolderBackend::parentOf(const std::string& joined) {
  const size_t cut = joined.find_last_of(joined.find('\\') != std::string::npos ? '\\' : '/');
  return cut == std::string::npos ? std::string() : joined.substr(0, cut);
}

bool LocalFolderBackend::isTemporaryName(std::string_view name) { return name.starts_with(kTempPrefix); }

Result<bool> LocalFolderBackend::exists(const std::string& path) {
  const std::string full = join(root_, path);
  struct stat st {};
  if (::stat(full.c_str(), &st) == 0) return true;
  // A missing file, or a path through something that is not a folder, gives false rather than an
  // error.
  if (errno == ENOENT || errno == ENOTDIR) return false;
  return ioError("Accès impossible à", full, errno);
}

Result<std::optional<std::string>> LocalFolderBackend::read(const std::string& path) { return readFile(path, nullptr); }

Result<std::optional<std::string>> LocalFolderBackend::readStamped(const std::string& path, std::string& stamp) {
  return readFile(path, &stamp);
}

Result<std::string> LocalFolderBackend::stampOf(const std::string& path) {
  const std::string full = join(root_, path);
  struct stat st {};
  // Uses the same status fields as listStamped and readStamped, so stamps compare across all
  // three; a missing file gives the empty stamp.
  if (::stat(full.c_str(), &st) == 0) return stampFor(st, nowNs());
  if (errno == ENOENT || errno == ENOTDIR) return std::string();
  return ioError("Accès impossible à", full, errno);
}

Result<std::vector<std::pair<std::string, std::string>>> LocalFolderBackend::listStamped(const std::string& folder) {
  const std::string full = join(root_, folder);
  DIR* dir = ::opendir(full.c_str());
  if (dir == nullptr) {
    if (errno == ENOENT || errno == ENOTDIR) return std::vector<std::pair<std::string, std::string>>();
    return ioError("Lecture du dossier impossible :", full, errno);
  }
  // One time is taken for the whole listing, so every stamp is settled against the same moment.
  const std::int64_t now = nowNs();
  std::vector<std::pair<std::string, std::string>> out;
  // readdir tells its end from an error only through errno, so errno is cleared before the loop
  // and again after each entry, in case work inside the loop set it.
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == ".." || isTemporaryName(name)) continue;
    // Only entries the directory reports as plain files, or cannot classify, go on to a status
    // read.
    if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
    // The status of the file the name gives (as stampOf), and whether it is a plain file (as list).
    struct stat st {};
    if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) != 0) {
      if (errno == ENOENT) {
        errno = 0;
        continue;  // removed meanwhile
      }
      const int err = errno;
      ::closedir(dir);
      return ioError("Accès impossible à", join(full, std::string(name)), err);
    }
    // When the type is unknown, a second status read that does not follow links keeps only real
    // plain files, as list does, so a symbolic link is skipped.
    if (entry->d_type == DT_UNKNOWN) {
      struct stat own {};
      if (::fstatat(::dirfd(dir), entry->d_name, &own, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(own.st_mode)) {
        errno = 0;
        continue;
      }
    }
    out.emplace_back(std::string(name), stampFor(st, now));
    errno = 0;
  }
  const int err = errno;
  ::closedir(dir);
  if (err != 0) return ioError("Lecture du dossier impossible :", full, err);
  return out;
}

Result<std::optional<std::string>> LocalFolderBackend::readFile(const std::string& path, std::string* stamp) {
  // The stamp is cleared first, so a failure, or an fstat that fails, leaves it empty.
  if (stamp != nullptr) stamp->clear();
  const std::string full = join(root_, path);
  const int fd = ::open(full.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file gives an empty optional, not an error.
    if (errno == ENOENT || errno == ENOTDIR) return std::optional<std::string>();
    return ioError("Lecture impossible de", full, errno);
  }
  // Read straight into the text, sized from the file's size (one more byte to see the end at
  // once); a file that grows meanwhile is read to its end all the same.
  std::string bytes;
  struct stat st {};
  size_t size = 0;
  if (::fstat(fd, &st) == 0) {
    if (st.st_size > 0) size = static_cast<size_t>(st.st_size);
    // Taken before the first byte is read: a change made while reading gives another stamp.
    if (stamp != nullptr) *stamp = stampFor(st, nowNs());
  }
  // The buffer is one byte larger than the file: for a 10-byte file it holds 11, the first read
  // fills 10 and the next returns 0, with no growth.
  bytes.resize(size + 1);
  size_t filled = 0;
  for (;;) {
    // When the buffer is full it grows by its own size, or by 64 KiB if that is more: a 1-byte
    // buffer becomes 65537 bytes.
    if (filled == bytes.size()) bytes.resize(bytes.size() + std::max<size_t>(bytes.size(), 65536));
    const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return ioError("Lecture impossible de", full, err);
    }
    filled += static_cast<size_t>(n);
  }
  ::close(fd);
  bytes.resize(filled);
  std::string_view view(bytes);
  if (view.starts_with("\xEF\xBB\xBF")) view.remove_prefix(3);
  // Only a text that had no mark and is valid UTF-8 is moved out as read; any other text is copied
  // from after the mark, with invalid sequences replaced.
  if (view.size() == bytes.size() && isValidUtf8(view)) return std::optional<std::string>(std::move(bytes));
  return std::optional<std::string>(replaceInvalidUtf8(view));
}

Status LocalFolderBackend::write(const std::string& path, const std::string& text) {
  const std::string full = join(root_, path);
  const std::string folder = parentOf(full);
  if (Status s = makeFolders(folder); !s.ok()) return s;
  // Writing ".orvane" also sweeps old temporary files from its folder and from "cycles".
  if (path == ".orvane") {
    sweepTemporaryFiles(folder);
    sweepTemporaryFiles(join(root_, "cycles"));
  }

  // The character after the folder in full is the separator join used, so the temporary file sits
  // beside the target, on the same file system that rename needs.
  const char sep = full[folder.size()];
  const std::string temp = (folder.empty() ? std::string(1, sep) : folder + sep) + temporaryName();
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return ioError("Écriture impossible de", full, errno);
  Status written = Status::success();
  // When midWriteHook_ is set, the text goes in two halves, and the hook is called once the first
  // half is written.
  if (midWriteHook_) {
    const std::string_view all = text;
    written = writeAll(fd, all.substr(0, all.size() / 2), full);
    if (written.ok()) midWriteHook_(path);
    if (written.ok()) written = writeAll(fd, all.substr(all.size() / 2), full);
  } else {
    written = writeAll(fd, text, full);
  }
  // The content is synced before the rename, so the target name never points at text still
  // unwritten on disk.
  if (written.ok() && ::fsync(fd) != 0) written = ioError("Écriture impossible de", full, errno);
  if (::close(fd) != 0 && written.ok()) written = ioError("Écriture impossible de", full, errno);
  if (written.ok() && ::rename(temp.c_str(), full.c_str()) != 0)
    written = ioError("Écriture impossible de", full, errno);
  // On any failure the temporary file is removed, and the target keeps its old text.
  if (!written.ok()) {
    ::unlink(temp.c_str());
    return written;
  }
  // The rename is durable only once the folder's entry is on disk.
  const int dirFd = ::open(folder.empty() ? "/" : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return ioError("Écriture impossible de", full, errno);
  const int synced = ::fsync(dirFd);
  const int err = errno;
  ::close(dirFd);
  // EINVAL from fsync on a folder is taken as success, for file systems that cannot sync a
  // directory.
  if (synced != 0 && err != EINVAL) return ioError("Écriture impossible de", full, err);
  return Status::success();
}

// Gives the names of plain files only, leaving out temporaries and, through the link-free status
// read, symbolic links. A missing folder gives an empty list.
Result<std::vector<std::string>> LocalFolderBackend::list(const std::string& folder) {
  const std::string full = join(root_, folder);
  DIR* dir = ::opendir(full.c_str());
  if (dir == nullptr) {
    if (errno == ENOENT || errno == ENOTDIR) return std::vector<std::string>();
    return ioError("Lecture du dossier impossible :", full, errno);
  }
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == ".." || isTemporaryName(name)) continue;
    bool plainFile = entry->d_type == DT_REG;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat st {};
      plainFile = ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
    }
    if (plainFile) names.emplace_back(name);
  }
  // errno is cleared before the loop, so a nonzero value here means readdir failed rather than
  // reached the end.
  const int err = errno;
  ::closedir(dir);
  if (err != 0) return ioError("Lecture du dossier impossible :", full, err);
  return names;
}

Status LocalFolderBackend::remove(const std::string& path) {
  const std::string full = join(root_, path);
  Result<bool> present = exists(path);
  if (!present.ok()) return present.error();
  // A missing file counts as removed, and so does ENOENT from unlink when the file disappears
  // between the check and the unlink.
  if (!*present) return Status::success();
  if (::unlink(full.c_str()) != 0 && errno != ENOENT) return ioError("Suppression impossible de", full, errno);
  return Status::success();
}

// Works on a best-effort basis: a folder that cannot be opened, or a file that cannot be removed,
// is ignored. Ages compare in whole seconds: a temporary file last changed 61 s ago is removed,
// and one changed 60 s ago stays.
void LocalFolderBackend::sweepTemporaryFiles(const std::string& folder) {
  DIR* dir = ::opendir(folder.empty() ? "/" : folder.c_str());
  if (dir == nullptr) return;
  const std::time_t now = std::time(nullptr);
  while (const dirent* entry = ::readdir(dir)) {
    if (!isTemporaryName(entry->d_name)) continue;
    struct stat st {};
    // A young temporary file may belong to a write under way elsewhere: leave it.
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        now - st.st_mtime > kLeftoverAgeSeconds) {
      ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
  }
  ::closedir(dir);
}

}  // namespace orvane
