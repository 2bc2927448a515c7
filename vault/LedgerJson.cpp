#include "vault/LedgerJson.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "common/JsonText.h"
#include "ledger/Cycle.h"
#include "ledger/Time.h"
#include "vault/CycleFileReader.h"

namespace orvane {

namespace {

// Where the list of entries lies in a ledger's text: the value of the top-level member
// "transactions", when the text's outer shape is plain (an object whose names carry no escape,
// that member once and an array). The scan only finds the ends of values; the readers check them.
struct EntriesSpan {
  size_t begin = 0;
  size_t end = 0;
};

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

size_t skipSpace(std::string_view text, size_t at) {
  while (at < text.size() && isSpace(text[at])) ++at;
  return at;
}

// The end of the string starting at `at` (on its opening quote); npos when it does not end.
size_t skipString(std::string_view text, size_t at) {
  for (++at; at < text.size(); ++at) {
    if (text[at] == '\\') {
      ++at;
    } else if (text[at] == '"') {
      return at + 1;
    }
  }
  return std::string_view::npos;
}

// The end of the value starting at `at`; npos when the text ends first.
size_t skipValue(std::string_view text, size_t at) {
  if (at >= text.size()) return std::string_view::npos;
  if (text[at] == '"') return skipString(text, at);
  if (text[at] != '[' && text[at] != '{') {
    while (at < text.size() && text[at] != ',' && text[at] != '}' && text[at] != ']' && !isSpace(text[at])) ++at;
    return at;
  }
  int depth = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (c == '"') {
      at = skipString(text, at);
      if (at == std::string_view::npos) return at;
      continue;
    }
    if (c == '[' || c == '{') ++depth;
    if ((c == ']' || c == '}') && --depth == 0) return at + 1;
    ++at;
  }
  return std::string_view::npos;
}

std::optional<EntriesSpan> findEntries(std::string_view text) {
  size_t at = skipSpace(text, 0);
  if (at >= text.size() || text[at] != '{') return std::nullopt;
  std::optional<EntriesSpan> found;
  at = skipSpace(text, at + 1);
  while (at < text.size() && text[at] == '"') {
    const size_t nameEnd = skipString(text, at);
    if (nameEnd == std::string_view::npos) return std::nullopt;
    const std::string_view name = text.substr(at + 1, nameEnd - at - 2);
    if (name.find('\\') != std::string_view::npos) return std::nullopt;
    at = skipSpace(text, nameEnd);
    if (at >= text.size() || text[at] != ':') return std::nullopt;
    at = skipSpace(text, at + 1);
    const size_t valueEnd = skipValue(text, at);
    if (valueEnd == std::string_view::npos) return std::nullopt;
    if (name == "transactions") {
      if (found || text[at] != '[') return std::nullopt;
      found = EntriesSpan{at, valueEnd};
    }
    at = skipSpace(text, valueEnd);
    if (at < text.size() && text[at] == ',') at = skipSpace(text, at + 1);
  }
  return found;
}

// The ledger read with the generic JSON reader: any text, every error message. `entries`, when
// given, are the entries already read (the text then holds an empty list in their place).
Result<LedgerData> parseLedgerJsonGeneric(std::string_view text, std::vector<Transaction>* entries) {
  Result<Json> parsed = parseJson(text);
  if (!parsed.ok()) return parsed.error();
  const Json& value = *parsed;
  if (!value.is_object() || !value.contains("transactions") || !value["transactions"].is_array()) {
    return Error(ErrorKind::Invalid, "Format JSON invalide : « transactions » manquant.");
  }
  LedgerData data;
  if (auto it = value.find("version"); it != value.end() && it->is_number()) {
    const double v = it->get<double>();
    data.version = v >= -1e9 && v <= 1e9 ? static_cast<int>(v) : 1;
  }
  if (entries != nullptr) {
    data.transactions = std::move(*entries);
  } else {
    const Json& list = value["transactions"];
    data.transactions.reserve(list.size());
    for (const Json& e : list) data.transactions.push_back(Transaction::fromJson(e));
  }
  if (auto it = value.find("config"); it != value.end() && it->is_object()) {
    data.config = LedgerConfig::fromJson(*it);
  } else {
    data.config = defaultLedgerConfig();
  }
  data.importedHashes.clear();
  if (auto it = value.find("importedHashes"); it != value.end() && it->is_array()) {
    for (const Json& h : *it) {
      if (h.is_string()) data.importedHashes.push_back(h.get<std::string>());
    }
  }
  return data;
}

}  // namespace

std::string ledgerJsonText(const LedgerData& data) {
  std::string out;
  out.reserve(entriesTextSize(data.transactions, 2) + 4096);
  out += "{\n  \"version\": ";
  appendJsNumber(out, data.version);
  out += ",\n  \"transactions\": ";
  if (data.transactions.empty()) {
    out += "[]";
  } else {
    out += "[\n";
    bool first = true;
    for (const Transaction& t : data.transactions) {
      if (!first) out += ",\n";
      first = false;
      out += "    ";
      t.appendJsonText(out, 2);
    }
    out += "\n  ]";
  }
  out += ",\n  \"config\": ";
  appendJsonText(out, data.config.toJson(), 1);
  out += ",\n  \"importedHashes\": ";
  Json hashes = Json::array();
  for (const std::string& h : data.importedHashes) hashes.push_back(h);
  appendJsonText(out, hashes, 1);
  out += "\n}";
  return out;
}

Result<LedgerData> parseLedgerJson(std::string_view text) {
  // Most of a ledger's text is its list of entries: read it with the cycle files' fast reader, and
  // the few other members with the generic one, over the text with an empty list in its place.
  // Any doubt (an odd shape, a list the fast reader does not take whole) reads the whole text with
  // the generic reader, which gives the same data.
  if (const std::optional<EntriesSpan> span = findEntries(text)) {
    if (std::optional<std::vector<Transaction>> entries =
            readCycleFileFast(text.substr(span->begin, span->end - span->begin))) {
      std::string rest;
      rest.reserve(text.size() - (span->end - span->begin) + 2);
      rest.append(text.substr(0, span->begin)).append("[]").append(text.substr(span->end));
      Result<LedgerData> data = parseLedgerJsonGeneric(rest, &*entries);
      if (data.ok()) return data;
    }
  }
  return parseLedgerJsonGeneric(text, nullptr);
}

size_t entriesTextSize(const std::vector<Transaction>& entries, int depth) {
  const size_t n = entries.size();
  if (n == 0) return 0;
  constexpr size_t kSample = 32;
  const size_t k = std::min(n, kSample);
  std::string sample;
  for (size_t i = 0; i < k; ++i) entries[i * n / k].appendJsonText(sample, depth);
  const size_t perEntry = sample.size() / k + static_cast<size_t>(depth) * 2 + 2;  // indentation and ",\n"
  return perEntry * n + perEntry * n / 8;
}

int repairIncomingEntries(std::vector<Transaction>& entries, const std::string& now) {
  int changed = 0;
  for (Transaction& t : entries) {
    bool touched = false;
    if (!t.has(Transaction::Field::Id) || t.id().empty()) {
      t.setText(Transaction::Field::Id, newId());
      touched = true;
    }
    if (!t.has(Transaction::Field::Cycle)) {
      t.setText(Transaction::Field::Cycle, cycleLabel(t.date()));
      touched = true;
    }
    if (t.updatedAt().empty()) {
      t.setText(Transaction::Field::UpdatedAt, now);
      touched = true;
    }
    changed += touched ? 1 : 0;
  }
  return changed;
}

}  // namespace orvane
