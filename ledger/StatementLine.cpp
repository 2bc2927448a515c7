#include "ledger/StatementLine.h"

#include "common/JsonText.h"

namespace orvane {

Json StatementLine::toJson() const {
  Json out = Json::object();
  out["date"] = date;
  out["montant"] = montant;
  out["libelle"] = libelle;
  out["hash"] = hash;
  return out;
}

void StatementLine::appendJsonText(std::string& out, int depth) const {
  const auto member = [&](std::string_view key) {
    out.append(2 * static_cast<size_t>(depth + 1), ' ');
    out += key;
  };
  out += "{\n";
  member("\"date\": ");
  appendJsonString(out, date);
  out += ",\n";
  member("\"montant\": ");
  appendJsNumber(out, montant);
  out += ",\n";
  member("\"libelle\": ");
  appendJsonString(out, libelle);
  out += ",\n";
  member("\"hash\": ");
  appendJsonString(out, hash);
  out += '\n';
  out.append(2 * static_cast<size_t>(depth), ' ');
  out += '}';
}

StatementLine StatementLine::fromJson(const Json& value) {
  StatementLine line;
  if (!value.is_object()) return line;
  auto text = [&](const char* key) {
    auto it = value.find(key);
    return it != value.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  line.date = text("date");
  line.libelle = text("libelle");
  line.hash = text("hash");
  auto m = value.find("montant");
  if (m != value.end() && m->is_number()) line.montant = m->get<double>();
  return line;
}

}  // namespace orvane
