/*
 * Converts a statement line to and from JSON: toJson builds a value, appendJsonText writes the
 * same four members as text in the same order without building one, and fromJson reads them back,
 * leaving any member that is absent or of the wrong type at its default.
 */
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
  // Opens the member `key` (with its quotes, colon and space), after the object's brace or a comma.
  const auto open = [&](std::string_view key, bool first) {
    out += first ? "{\n" : ",\n";
    // Members indent one level past the braces, two spaces per level: at depth 1 a member gets
    // four spaces and the closing brace two.
    out.append(2 * static_cast<size_t>(depth + 1), ' ');
    out += key;
  };
  open("\"date\": ", true);
  appendJsonString(out, date);
  open("\"montant\": ", false);
  appendJsNumber(out, montant);
  open("\"libelle\": ", false);
  appendJsonString(out, libelle);
  open("\"hash\": ", false);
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
