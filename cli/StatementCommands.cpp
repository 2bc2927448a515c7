// orvane-cli statement, reconcile, categorize: the statement check's rules from the command line.
#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>

#include "cli/CliCommand.h"
#include "cli/JsonOutput.h"
#include "common/JsonText.h"
#include "ledger/Time.h"
#include "statements/Categorize.h"
#include "statements/Reconcile.h"
#include "statements/StatementCsv.h"
#include "statements/StatementFile.h"
#include "vault/ReadVaultFolder.h"

namespace orvane::cli {

namespace {

// Runs the statement, reconcile and categorize commands of orvane-cli from their argument lists.
// Each command first splits its arguments with readArgs and returns status 2 through Usage when
// they don't fit. It then reads a CSV statement, a vault folder, or both, and any read failure
// prints its message on err and returns 1. statement streams its result through JsonObjectOutput,
// while reconcile and categorize build a whole Json value and print it. statementCommands pairs
// each run function with its name and usage line.
struct Usage {
  std::string line;
  int fail(std::ostream& err) const {
    err << "Usage : orvane-cli " << line << '\n';
    return 2;
  }
};

// Positional arguments and "--name value" options; nothing when an option is unknown, repeated
// or lacks its value.
struct Args {
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;
};
// Arguments are scanned left to right, and a "--name" always takes the next argument as its value,
// even when that one starts with "--". A bare "--" or a "-x" counts as positional. For example,
// {"a.csv", "--date", "0"} gives positional {"a.csv"} and options {date: "0"}. A known name given
// twice rejects the whole list.
std::optional<Args> readArgs(const std::vector<std::string>& args, const std::vector<std::string>& known) {
  Args out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.size() > 2 && a.starts_with("--")) {
      const std::string name = a.substr(2);
      if (std::find(known.begin(), known.end(), name) == known.end() || out.options.count(name) != 0 ||
          i + 1 >= args.size()) {
        return std::nullopt;
      }
      out.options[name] = args[++i];
    } else {
      out.positional.push_back(a);
    }
  }
  return out;
}

// A column index: a whole number, -1 meaning "none chosen".
std::optional<int> columnIndex(const std::string& text) {
  // At most six characters keeps stoi well inside int. The used check rejects a partial parse such
  // as "3a", where used is 1. Values below -1 are rejected, so "-1" is the only negative accepted.
  if (text.empty() || text.size() > 6) return std::nullopt;
  std::size_t used = 0;
  try {
    const int n = std::stoi(text, &used);
    if (used != text.size() || n < -1) return std::nullopt;
    return n;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool isIsoDay(const std::string& text) {
  // Only the shape is checked: digits at eight fixed places and two dashes, so "2024-13-45"
  // passes. The fixed width makes string comparison of two such days follow calendar order.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// The amount is written either as kind "single" with col, or as kind "debitCredit" with debit and
// credit.
Json mappingJson(const ColumnMapping& m) {
  Json amount = Json::object();
  if (m.amount.kind == AmountColumns::Kind::Single) {
    amount["kind"] = "single";
    amount["col"] = m.amount.col;
  } else {
    amount["kind"] = "debitCredit";
    amount["debit"] = m.amount.debit;
    amount["credit"] = m.amount.credit;
  }
  Json out = Json::object();
  out["date"] = m.date;
  out["description"] = m.description;
  out["amount"] = std::move(amount);
  return out;
}

// The vault's entries that are not deleted. A folder that does not exist is an error rather than
// an empty vault.
Result<std::vector<Transaction>> readVisibleEntries(const std::string& dir) {
  std::error_code ec;
  // The error_code overload returns false instead of throwing when the path cannot be examined.
  if (!std::filesystem::is_directory(dir, ec)) return Error(ErrorKind::NotFound, "Dossier introuvable : " + dir);
  Result<VaultSnapshot> vault = readVaultFolder(dir);
  if (!vault.ok()) return vault.error();
  std::vector<Transaction> visible;
  for (const auto& t : vault->transactions) {
    if (!t.isTombstone()) visible.push_back(t);
  }
  return visible;
}

void print(std::ostream& out, const Json& value) { out << toJsonText(value) << '\n'; }

int runStatement(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
  const Usage usage{"statement FILE.csv [--date N] [--label N] [--amount N | --debit N --credit N]"};
  const auto args = readArgs(argv, {"date", "label", "amount", "debit", "credit"});
  if (!args || args->positional.size() != 1) return usage.fail(err);
  const auto& o = args->options;
  // --amount cannot be combined with --debit or --credit.
  if (o.count("amount") != 0 && (o.count("debit") != 0 || o.count("credit") != 0)) return usage.fail(err);
  std::map<std::string, int> columns;
  // Every option of this command is a column index, so each value must pass columnIndex; -1 is
  // accepted as "none chosen".
  for (const auto& [name, value] : o) {
    const auto n = columnIndex(value);
    if (!n) return usage.fail(err);
    columns[name] = *n;
  }

  Result<ParsedCsv> table = readStatementTable(args->positional[0]);
  if (!table.ok()) {
    err << table.error().message << '\n';
    return 1;
  }
  const ParsedCsv& parsed = *table;

  // The detected columns are the starting point, and each option overrides one of them. A --debit
  // or --credit given alone switches the mode to DebitCredit and keeps the detected value for the
  // other side.
  ColumnChoice choice = ColumnChoice::from(detectColumns(parsed.headers, parsed.rows));
  if (columns.count("date") != 0) choice.date = columns["date"];
  if (columns.count("label") != 0) choice.label = columns["label"];
  if (columns.count("amount") != 0) {
    choice.mode = AmountColumns::Kind::Single;
    choice.amount = columns["amount"];
  }
  if (columns.count("debit") != 0) {
    choice.mode = AmountColumns::Kind::DebitCredit;
    choice.debit = columns["debit"];
  }
  if (columns.count("credit") != 0) {
    choice.mode = AmountColumns::Kind::DebitCredit;
    choice.credit = columns["credit"];
  }
  // When no mapping comes out, read stays empty, "mapping" is written as null and the command
  // still returns 0.
  const std::optional<ColumnMapping> mapping = choice.effective();
  const StatementReadResult read = mapping ? toStatementLines(parsed, *mapping) : StatementReadResult{};

  JsonObjectOutput result(out);
  result.member("headers", parsed.headers);
  result.member("mapping", mapping ? mappingJson(*mapping) : Json(nullptr));
  // Each line appends its own text at depth 2, so no Json value is built for the lines.
  result.arrayMemberAppended("lines", read.rows, [](std::string& to, const StatementLine& line, int depth) {
    line.appendJsonText(to, depth);
  });
  result.member("ignored", read.ignored);
  result.finish();
  return 0;
}

int runReconcile(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
  const Usage usage{"reconcile VAULT_DIR FILE.csv [--from YYYY-MM-DD] [--to YYYY-MM-DD]"};
  const auto args = readArgs(argv, {"from", "to"});
  if (!args || args->positional.size() != 2) return usage.fail(err);
  for (const auto& [name, value] : args->options) {
    if (!isIsoDay(value)) return usage.fail(err);
  }

  Result<ParsedCsv> table = readStatementTable(args->positional[1]);
  if (!table.ok()) {
    err << table.error().message << '\n';
    return 1;
  }
  const ParsedCsv& parsed = *table;
  const std::optional<ColumnMapping> mapping = detectColumns(parsed.headers, parsed.rows);
  if (!mapping) {
    err << "Colonnes du relevé non reconnues : date, libellé ou montant introuvable.\n";
    return 1;
  }
  const StatementReadResult read = toStatementLines(parsed, *mapping);

  // The range starts as the earliest and latest line dates. Each of --from and --to then replaces
  // its own end. With no readable line, an end stays empty unless its option was given, which
  // leads to the error below.
  DateRange range;
  if (!read.rows.empty()) {
    range.from = range.to = read.rows.front().date;
    for (const auto& l : read.rows) {
      range.from = std::min(range.from, l.date);
      range.to = std::max(range.to, l.date);
    }
  }
  if (auto it = args->options.find("from"); it != args->options.end()) range.from = it->second;
  if (auto it = args->options.find("to"); it != args->options.end()) range.to = it->second;
  if (range.from.empty() || range.to.empty()) {
    err << "Aucune opération lisible dans le relevé : précisez --from et --to.\n";
    return 1;
  }
  if (range.from > range.to) {
    err << "La date de début (" << range.from << ") est postérieure à la date de fin (" << range.to << ").\n";
    return 1;
  }

  // The vault is read only after the statement and the range have passed their checks, so those
  // errors come first.
  Result<std::vector<Transaction>> visible = readVisibleEntries(args->positional[0]);
  if (!visible.ok()) {
    err << visible.error().message << '\n';
    return 1;
  }
  Json items = Json::array();
  // The current time from nowIso is handed to matchStatement along with the lines, the entries and
  // the range.
  for (const auto& item : matchStatement(read.rows, *visible, range, nowIso())) items.push_back(item.toJson());
  print(out, items);
  return 0;
}

int runCategorize(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
  const Usage usage{"categorize VAULT_DIR LABEL"};
  const auto args = readArgs(argv, {});
  if (!args || args->positional.size() != 2) return usage.fail(err);
  Result<std::vector<Transaction>> visible = readVisibleEntries(args->positional[0]);
  if (!visible.ok()) {
    err << visible.error().message << '\n';
    return 1;
  }
  // The history is built only from entries that are not tombstones, because readVisibleEntries
  // drops them.
  const Categorization c = categorize(args->positional[1], buildHistoryIndex(*visible));
  Json result = Json::object();
  result["panier"] = c.panier;
  if (c.sousCategorie) result["sousCategorie"] = *c.sousCategorie;  // absent when the learned pair has none
  print(out, result);
  return 0;
}

}  // namespace

// None of the three entries sets holdsMuch, so each keeps the default of true.
std::vector<CliCommand> statementCommands() {
  return {
      {"statement", "statement FILE.csv [--date N] [--label N] [--amount N | --debit N --credit N]", runStatement},
      {"reconcile", "reconcile VAULT_DIR FILE.csv [--from YYYY-MM-DD] [--to YYYY-MM-DD]", runReconcile},
      {"categorize", "categorize VAULT_DIR LABEL", runCategorize},
  };
}

}  // namespace orvane::cli
