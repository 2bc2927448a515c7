/*
 * Reads a statement file into a parsed table, and turns the user's column picks into a column
 * mapping. readStatementTable gets the raw bytes from readBytes, which reports failures as an Io
 * error naming only the file's last path part with a French reason chosen from errno. It then
 * decodes and parses them, and rejects a table with no header row as Invalid. ColumnChoice::from
 * copies a detected mapping into its fields, and effective() rebuilds one once its mode's columns
 * are set.
 */
#include "statements/StatementFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace orvane {

namespace {

// The reason of a failed read, as the user reads it.
std::string readFailure(int err) {
  // Any errno not listed here falls through to the C library's own strerror text.
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return "fichier introuvable";
    case EACCES:
    case EPERM:
      return "accès refusé";
    case EISDIR:
      return "c’est un dossier, pas un fichier";
    case EIO:
      return "erreur du disque";
    default:
      return std::strerror(err);
  }
}

Error readError(const std::string& path, int err) {
  // Only '/' counts as a separator, so "releves/mars.csv" shows as "mars.csv", and a path without
  // one shows whole.
  const std::size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return Error(ErrorKind::Io, "Erreur de lecture : « " + name + " » : " + readFailure(err));
}

Result<std::string> readBytes(const std::string& path) {
  std::error_code ec;
  // A directory is reported before opening it. An error from the check itself stays in ec, so a
  // missing path goes on to the open and gets its own errno.
  if (std::filesystem::is_directory(path, ec)) return readError(path, EISDIR);
  // errno is cleared so that a stale value is not reported; if the open fails without setting it,
  // EIO is used.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return readError(path, errno != 0 ? errno : EIO);
  std::string bytes;
  // The reserve happens only when the size is known; otherwise the string grows chunk by chunk.
  if (const auto size = std::filesystem::file_size(path, ec); !ec) bytes.reserve(static_cast<std::size_t>(size));
  char chunk[1 << 16];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
  // Reaching the end of the file sets failbit, not badbit, so only a real stream error lands here.
  if (in.bad()) return readError(path, EIO);
  return bytes;
}

}  // namespace

Result<ParsedCsv> readStatementTable(const std::string& path) {
  Result<std::string> bytes = readBytes(path);
  if (!bytes.ok()) return bytes.error();
  ParsedCsv parsed = parseCsv(decodeStatementBytes(std::move(bytes).value()));
  if (parsed.headers.empty()) return Error(ErrorKind::Invalid, kUnreadableStatement);
  return parsed;
}

ColumnChoice ColumnChoice::from(const std::optional<ColumnMapping>& detected) {
  ColumnChoice c;
  if (!detected) return c;
  c.date = detected->date;
  c.label = detected->description;
  c.mode = detected->amount.kind;
  if (c.mode == AmountColumns::Kind::Single) {
    c.amount = detected->amount.col;
  } else {
    c.debit = detected->amount.debit;
    c.credit = detected->amount.credit;
  }
  return c;
}

std::optional<ColumnMapping> ColumnChoice::effective() const {
  // A negative column means "not chosen". The columns of the mode that is not selected are
  // ignored.
  if (date < 0 || label < 0) return std::nullopt;
  if (mode == AmountColumns::Kind::Single) {
    if (amount < 0) return std::nullopt;
    return ColumnMapping{date, label, AmountColumns::single(amount)};
  }
  if (debit < 0 || credit < 0) return std::nullopt;
  return ColumnMapping{date, label, AmountColumns::debitCredit(debit, credit)};
}

}  // namespace orvane
