/*
 * Turns the page's store commands into calls on the ledger store and reports its state back. Reads
 * answer at once, store_add checks every field before writing, and figures use visible entries
 * only. StateEventForwarder observes the store and keeps at most one state event pending on the
 * store's loop.
 */
#include "ui/StoreCommands.h"

#include <cmath>

#include "common/JsonMember.h"
#include "common/Unicode.h"
#include "ledger/BudgetFigures.h"
#include "ledger/Cycle.h"
#include "ledger/Time.h"

namespace orvane {

namespace {

using F = Transaction::Field;

Json entriesJson(const std::vector<Transaction>& list) {
  Json out = Json::array();
  for (const auto& t : list) out.push_back(t.toJson());
  return out;
}

// Checks run in order and the first failure is returned, so nothing reaches the store unless all
// pass; an empty cycle label is how an unreadable date shows. The amount must be a finite JSON
// number: a missing key or the string "12" gives "Montant invalide."
Result<Json> addEntry(LedgerStore& store, const Json& args) {
  const std::string date = textMember(args, "date");
  const std::string cycle = cycleLabel(date);
  if (cycle.empty()) return Error(ErrorKind::Invalid, "Date invalide : choisis un jour (AAAA-MM-JJ).");
  const std::string description(trimJs(textMember(args, "description")));
  if (description.empty()) return Error(ErrorKind::Invalid, "Ajoute une description.");
  auto montant = args.find("montant");
  if (montant == args.end() || !montant->is_number() || !std::isfinite(montant->get<double>())) {
    return Error(ErrorKind::Invalid, "Montant invalide.");
  }
  const std::string panier = textMember(args, "panier");
  if (panier.empty()) return Error(ErrorKind::Invalid, "Choisis une catégorie.");
  // Description and sub-category are trimmed, the category is not; a sub-category that trims to
  // empty is stored as "Autre".
  const std::string sous(trimJs(textMember(args, "sousCategorie")));

  Transaction fields;
  fields.setText(F::Date, date);
  fields.setText(F::Cycle, cycle);
  fields.setText(F::Description, description);
  fields.setMontant(montant->get<double>());
  fields.setText(F::Panier, panier);
  fields.setText(F::SousCategorie, sous.empty() ? "Autre" : sous);
  store.add(fields);
  // The reply is read from the front of the store's list, where the newest addition sits, so
  // store.add must come first.
  return store.transactions().front().toJson();
}

Json figuresJson(const LedgerStore& store, const std::string& choice) {
  const auto& visible = store.visibleTransactions();
  std::vector<std::string> cycles = listCycles(visible);
  // effectiveCycle settles the shown cycle from the requested one, the cycles present and today's
  // cycle by the store's clock; figures and recent entries both use it.
  const std::string cycle = effectiveCycle(choice, cycles, cycleLabel(todayDate(store.clock())));
  Json out = Json::object();
  out["cycles"] = cycles;
  out["cycle"] = cycle;
  out["figures"] = cycleFigures(visible, cycle, store.config()).toJson();
  out["recent"] = entriesJson(recentCycleTransactions(visible, cycle));
  return out;
}

}  // namespace

Json storeStatePayload(const LedgerStore& store) {
  Json out = Json::object();
  out["revision"] = store.revision();
  out["ready"] = store.ready();
  out["bound"] = store.bound();
  out["coffreName"] = store.coffreName();
  out["syncing"] = store.syncing();
  out["reopening"] = store.reopening();
  out["reopenError"] = store.reopenError();
  return out;
}

void installStoreCommands(CommandTable& table, LedgerStore& store) {
  table.add("store_state", [&store](const Json&, Reply reply) { reply(storeStatePayload(store)); });
  table.add("store_transactions",
            [&store](const Json&, Reply reply) { reply(entriesJson(store.visibleTransactions())); });
  table.add("store_add", [&store](const Json& args, Reply reply) { reply(addEntry(store, args)); });
  table.add("store_remove", [&store](const Json& args, Reply reply) {
    const std::string id = textMember(args, "id");
    // Any non-empty id is passed on without checking that it exists, and the reply is null either
    // way.
    if (id.empty()) {
      reply(Error(ErrorKind::Invalid, "Identifiant d’opération manquant."));
      return;
    }
    store.remove(id);
    reply(Json());
  });
  table.add("figures",
            [&store](const Json& args, Reply reply) { reply(figuresJson(store, textMember(args, "cycle"))); });
}

StateEventForwarder::StateEventForwarder(LedgerStore& store, EventSink& sink) : store_(store), sink_(sink) {
  token_ = store_.observe([this](StoreField) {
    // The first change in a turn posts one task; later ones see scheduled_ and return, so three
    // changes give one event. scheduled_ is cleared before emitting, so a later change schedules a
    // new event.
    if (scheduled_) return;
    scheduled_ = true;
    // The weak pointer expires when the forwarder is destroyed, so a task still queued then
    // returns without touching freed members.
    store_.loop().post([this, alive = std::weak_ptr<bool>(alive_)] {
      if (alive.expired()) return;
      scheduled_ = false;
      sink_.emit("state", storeStatePayload(store_));
    });
  });
}

StateEventForwarder::~StateEventForwarder() { store_.unobserve(token_); }

}  // namespace orvane
