#include "vault/LedgerJson.h"

#include "common/JsonText.h"
#include "ledger/Cycle.h"
#include "ledger/Time.h"

namespace orvane {

std::string ledgerJsonText(const LedgerData& data) {
  std::string out = "{\n  \"version\": ";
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
  const Json& entries = value["transactions"];
  data.transactions.reserve(entries.size());
  for (const Json& e : entries) data.transactions.push_back(Transaction::fromJson(e));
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
