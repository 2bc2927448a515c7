/*
 * Runs the three steps of a bank statement check over the store's reconcile items. Step 1 gets a
 * CSV from the file chooser or loadFile, reads it, detects its columns and tallies its lines on a
 * worker, then lets the user change column roles and the amount mode; step 2 edits the date range
 * while the lines are built on a worker; start() hands them to startReconcile, and step 3 shows
 * the first pending finding and resolves it through the reconcile operations. Worker and chooser
 * callbacks carry alive_ and generation_ or linesJob_ as they were at launch and drop their result
 * once the model is gone, reset or the job replaced.
 */
#include "ui/StatementCheckModel.h"

#include <algorithm>
#include <unordered_map>

#include "common/JsonMember.h"
#include "ledger/Money.h"
#include "statements/ReconcileOperations.h"

namespace orvane {

namespace {

constexpr const char* kTitle = "Contrôle du relevé";
// Indexed by the shown step minus one, so the order must stay step 1, 2, 3.
constexpr const char* kSubtitles[] = {
    "Déposez votre relevé bancaire (CSV). L'app compare chaque opération à vos transactions saisies.",
    "Vérifiez la plage de dates avant de lancer la comparaison.",
    "Traitez les incohérences une par une.",
};
constexpr const char* kNotChosen = "— non sélectionné —";
// Finding types as item->type() returns them; the view reports any other type as "other".
constexpr const char* kMissingApp = "missing-app";
constexpr const char* kMissingBank = "missing-bank";
constexpr const char* kAmountDiff = "amount-diff";

// "N opération" with a final "s" unless N is exactly 1.
std::string plural(std::size_t n, const std::string& word) { return word + (n == 1 ? "" : "s"); }

// A zero amount counts as positive.
Json money(double amount) { return Json{{"text", formatMoney(amount)}, {"positive", amount >= 0}}; }

Error invalid(std::string message) { return Error(ErrorKind::Invalid, std::move(message)); }

// Checks the shape YYYY-MM-DD only, digit by digit; the digits are not checked as a calendar, so
// "2025-13-40" passes.
bool isDay(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// A linear scan; the pointer it returns points into `visible`.
const Transaction* findVisible(const std::vector<Transaction>& visible, const std::string& id) {
  if (id.empty()) return nullptr;
  for (const auto& t : visible) {
    if (t.id() == id) return &t;
  }
  return nullptr;
}

// A whole number argument, or nothing.
std::optional<int> intMember(const Json& args, const char* name) {
  // -1 is allowed (the "not chosen" option of step 1); a value below -1 or above 1 000 000, a
  // non-integer or a missing member gives nothing, which import.set_column answers with "Colonne
  // inconnue.".
  auto it = args.find(name);
  if (it == args.end() || !it->is_number_integer()) return std::nullopt;
  const auto value = it->get<long long>();
  if (value < -1 || value > 1'000'000) return std::nullopt;
  return static_cast<int>(value);
}

std::optional<std::string> optionalText(const Json& args, const char* name) {
  // A missing or non-text member gives nothing, and setRange then leaves that end of the range as
  // it was.
  auto it = args.find(name);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

// What a worker hands back after reading a file.
struct StatementCheckModel::Loaded {
  // Shared and const, so prepareLines' worker can read the same parsed table the model keeps.
  std::shared_ptr<const ParsedCsv> table;
  ColumnChoice columns;
  StatementTally tally;
};

StatementCheckModel::StatementCheckModel(LedgerStore& store, FilePicker& picker) : store_(store), picker_(picker) {
  observer_ = store_.observe([this](StoreField field) {
    // Step 3's card shows findings and the entries they point at, so both kinds of change
    // re-render.
    if (field == StoreField::ReconcileItems || field == StoreField::Transactions) changed();
  });
}

StatementCheckModel::~StatementCheckModel() {
  *alive_ = false;
  if (resetTimer_ != 0) store_.loop().cancelTimer(resetTimer_);
  store_.unobserve(observer_);
}

FileFilter StatementCheckModel::csvFilter() { return FileFilter{"Relevés CSV", {"*.csv", "*.CSV"}, {"text/csv"}}; }

// Each opening resets the state unless the reset scheduled by the last close has not fired yet.
void StatementCheckModel::opened() {
  open_ = true;
  if (resetTimer_ != 0) {
    // Reopened at once (the page re-created the screen): the state stays.
    store_.loop().cancelTimer(resetTimer_);
    resetTimer_ = 0;
    return;
  }
  reset();
}

void StatementCheckModel::closed() {
  open_ = false;
  // The reset waits kResetDelay so that a quick reopen finds the state unchanged.
  resetTimer_ = store_.loop().startTimer(kResetDelay, [this] {
    resetTimer_ = 0;
    reset();
  });
}

// Bumping generation_ makes pending chooser and read callbacks drop their result, and
// dropPreparedLines does the same for a line build; picking_ is left set so that the chooser's own
// callback clears it.
void StatementCheckModel::reset() {
  dropPreparedLines();
  step_ = 1;
  table_.reset();
  columns_ = ColumnChoice{};
  error_.clear();
  rangeFrom_.clear();
  rangeTo_.clear();
  linkFor_.clear();
  tally_ = StatementTally{};
  reading_ = false;
  dropHover_ = false;
  ++generation_;
  changed();
}

// A pending finding turns step 1 into step 3, so findings left from an earlier check are shown
// first; steps 2 and 3 stay as set.
int StatementCheckModel::shownStep() const {
  if (step_ == 1 && currentItem() != nullptr) return 3;
  return step_;
}

// Without `count` the loop stops at the first pending item; with it, every pending item is
// counted. Items [done, A pending, B pending] give A and a count of 2.
const ReconcileItem* StatementCheckModel::currentItem(std::size_t* count) const {
  const ReconcileItem* first = nullptr;
  std::size_t n = 0;
  for (const auto& item : store_.reconcileItems()) {
    if (!item.pending()) continue;
    if (first == nullptr) {
      first = &item;
      if (count == nullptr) break;
    }
    ++n;
  }
  if (count != nullptr) *count = n;
  return first;
}

// ---- Step 1: the file and its columns.

bool StatementCheckModel::acceptsFile() const { return open_ && shownStep() == 1 && !table_ && !reading_ && !picking_; }

void StatementCheckModel::pick() {
  if (!acceptsFile()) return;
  // Set before the chooser opens so that acceptsFile refuses a second pick while it is shown.
  picking_ = true;
  changed();
  picker_.pickFile("Choisir un relevé CSV", csvFilter(),
                   [this, alive = alive_, generation = generation_](std::optional<std::string> path) {
                     if (!*alive) return;
                     // The busy flag is cleared even for a stale generation; only the path is then
                     // dropped, and a cancelled chooser (no path) loads nothing.
                     picking_ = false;
                     changed();
                     if (generation != generation_) return;
                     error_.clear();
                     if (path) loadFile(*path);
                   });
}

bool StatementCheckModel::loadFile(const std::string& path) {
  // Returns false and starts nothing unless step 1 is shown without a table and no read runs, so a
  // drop during a read is refused.
  if (!open_ || shownStep() != 1 || table_ || reading_) return false;
  error_.clear();
  reading_ = true;
  dropHover_ = false;
  changed();
  runBlocking<Result<Loaded>>(
      store_.loop(),
      [path]() -> Result<Loaded> {
        Result<ParsedCsv> parsed = readStatementTable(path);
        if (!parsed.ok()) return parsed.error();
        auto table = std::make_shared<const ParsedCsv>(std::move(parsed).value());
        ColumnChoice columns = ColumnChoice::from(detectColumns(table->headers, table->rows));
        const std::optional<ColumnMapping> mapping = columns.effective();
        // When the detected columns do not form a mapping, the tally stays empty and the user
        // picks the columns.
        StatementTally tally = mapping ? tallyStatementLines(*table, *mapping) : StatementTally{};
        return Loaded{std::move(table), columns, std::move(tally)};
      },
      [this, alive = alive_, generation = generation_](Result<Loaded> loaded) {
        if (!*alive || generation != generation_) return;
        reading_ = false;
        if (loaded.ok()) {
          takeLoaded(std::move(loaded).value());
        } else if (loaded.error().message == kUnreadableStatement) {
          error_ = kUnreadableStatement;
        } else {
          // Reading errors already start with "Erreur de lecture : ".
          error_ = loaded.error().message;
        }
        changed();
      });
  return true;
}

void StatementCheckModel::takeLoaded(Loaded loaded) {
  table_ = std::move(loaded.table);
  columns_ = loaded.columns;
  tally_ = std::move(loaded.tally);
  error_.clear();
}

void StatementCheckModel::setDropHover(bool hover) {
  if (dropHover_ == hover) return;
  dropHover_ = hover;
  changed();
}

// Builds every line on the calling thread; no table or an incomplete mapping gives an empty
// result.
StatementReadResult StatementCheckModel::lines() const {
  const std::optional<ColumnMapping> mapping = table_ ? columns_.effective() : std::nullopt;
  return mapping ? toStatementLines(*table_, *mapping) : StatementReadResult{};
}

void StatementCheckModel::recomputeTally() {
  const std::optional<ColumnMapping> mapping = table_ ? columns_.effective() : std::nullopt;
  tally_ = mapping ? tallyStatementLines(*table_, *mapping) : StatementTally{};
  changed();
}

Status StatementCheckModel::setColumn(const std::string& role, int index) {
  // Outside step 1 or without a table the call is ignored and still succeeds.
  if (!table_ || shownStep() != 1) return Status::success();
  // With 5 headers, indices -1 to 4 pass; -1 clears the role.
  if (index < -1 || index >= static_cast<int>(table_->headers.size())) return invalid("Colonne inconnue.");
  int* column = role == "date"     ? &columns_.date
                : role == "label"  ? &columns_.label
                : role == "amount" ? &columns_.amount
                : role == "debit"  ? &columns_.debit
                : role == "credit" ? &columns_.credit
                                   : nullptr;
  if (column == nullptr) return invalid("Rôle de colonne inconnu : " + role);
  if (*column == index) return Status::success();
  const bool wasComplete = columns_.effective().has_value();
  *column = index;
  // Another label column leaves the counts as they were, unless it completes or breaks the choice;
  // the lines themselves are built when the check starts.
  if (column == &columns_.label && wasComplete && columns_.effective()) {
    changed();
  } else {
    recomputeTally();
  }
  return Status::success();
}

Status StatementCheckModel::setMode(const std::string& mode) {
  AmountColumns::Kind kind;
  if (mode == "single") {
    kind = AmountColumns::Kind::Single;
  } else if (mode == "debitCredit") {
    kind = AmountColumns::Kind::DebitCredit;
  } else {
    return invalid("Mode de montant inconnu : " + mode);
  }
  // The mode text is validated first, so an unknown mode is an error even when the call is
  // otherwise ignored.
  if (!table_ || shownStep() != 1 || columns_.mode == kind) return Status::success();
  columns_.mode = kind;
  recomputeTally();
  return Status::success();
}

void StatementCheckModel::change() {
  // Drops the table so the drop zone comes back; columns_ is kept until the next read's takeLoaded
  // replaces it.
  if (shownStep() != 1 || !table_) return;
  table_.reset();
  tally_ = StatementTally{};
  changed();
}

void StatementCheckModel::next() {
  // Needs a complete mapping and at least one counted line; the range starts as the earliest and
  // latest dates of the tally.
  if (shownStep() != 1 || !table_ || !columns_.effective() || tally_.lines == 0) return;
  rangeFrom_ = tally_.earliest;
  rangeTo_ = tally_.latest;
  step_ = 2;
  prepareLines();
  changed();
}

void StatementCheckModel::prepareLines() {
  dropPreparedLines();
  const std::optional<ColumnMapping> mapping = columns_.effective();
  if (!table_ || !mapping) return;
  // The worker captures the table's shared pointer and the mapping by value, never the model; its
  // result is taken only while the job number is unchanged and step 2 is still set.
  runBlocking<std::shared_ptr<const StatementReadResult>>(
      store_.loop(),
      [table = table_, mapping = *mapping]() {
        return std::make_shared<const StatementReadResult>(toStatementLines(*table, mapping));
      },
      [this, alive = alive_, job = linesJob_](std::shared_ptr<const StatementReadResult> built) {
        if (*alive && job == linesJob_ && step_ == 2) preparedLines_ = std::move(built);
      });
}

void StatementCheckModel::dropPreparedLines() {
  preparedLines_.reset();
  // Every drop bumps linesJob_, so a build already running is discarded when it finishes.
  ++linesJob_;
}

// ---- Step 2: the range.

Status StatementCheckModel::setRange(const std::optional<std::string>& from, const std::optional<std::string>& to) {
  // Both ends are validated before the step check; an empty text passes and clears that end, which
  // makes canStart false.
  for (const auto* day : {&from, &to}) {
    if (*day && !day->value().empty() && !isDay(day->value())) return invalid("Date invalide : " + day->value());
  }
  if (step_ != 2) return Status::success();
  if (from) rangeFrom_ = *from;
  if (to) rangeTo_ = *to;
  changed();
  return Status::success();
}

bool StatementCheckModel::canStart() const {
  // YYYY-MM-DD texts sort as dates, so a text comparison orders them: "2025-03-01" <=
  // "2025-03-31".
  return !rangeFrom_.empty() && !rangeTo_.empty() && rangeFrom_ <= rangeTo_;
}

void StatementCheckModel::back() {
  if (step_ != 2) return;
  // Going back discards the lines built for this range step; next() builds them again.
  dropPreparedLines();
  step_ = 1;
  changed();
}

void StatementCheckModel::start() {
  if (step_ != 2 || !canStart() || !table_ || !columns_.effective()) return;
  // Every line goes to the check; the range decides which lines and entries take part. The lines
  // built on the range step are taken when ready, else they are built now.
  const std::shared_ptr<const StatementReadResult> prepared = std::move(preparedLines_);
  dropPreparedLines();
  // Only one of the two is filled: `built` is the empty result when prepared lines exist, and is
  // made here on the loop otherwise.
  const StatementReadResult built = prepared ? StatementReadResult{} : lines();
  startReconcile(store_, (prepared ? *prepared : built).rows, DateRange{rangeFrom_, rangeTo_});
  // Set after startReconcile; when no finding is pending, step 3 shows no item and again() can
  // restart.
  step_ = 3;
  linkFor_.clear();
  changed();
}

// ---- Step 3: the findings.

void StatementCheckModel::toggleLink(const std::string& id) {
  const ReconcileItem* current = currentItem();
  if (current == nullptr || current->id() != id || current->type() != kMissingApp) return;
  // A second toggle on the same finding closes the list; only the current missing-app finding can
  // open it.
  linkFor_ = linkFor_ == id ? std::string() : id;
  changed();
}

Status StatementCheckModel::resolve(const std::string& id, const std::string& action) {
  static const char* const kActions[] = {"create", "ignore", "keep", "delete", "bank", "mine"};
  // The action is validated before the finding, so an unknown action is an error even for a stale
  // id.
  if (std::find(std::begin(kActions), std::end(kActions), action) == std::end(kActions))
    return invalid("Action inconnue : " + action);
  const ReconcileItem* current = currentItem();
  // An id that is no longer the current finding, for example after a second click, is ignored with
  // success.
  if (current == nullptr || current->id() != id) return Status::success();
  linkFor_.clear();
  // A resolution keeps the check step, also when it was shown for findings left from an earlier
  // check: the last one leads to "Mois contrôlé ✓", not back to an empty first step.
  step_ = 3;
  if (action == "create") {
    resolveCreate(store_, id);
  } else if (action == "keep") {
    resolveKeepTx(store_, id);
  } else if (action == "delete") {
    resolveDeleteTx(store_, id);
  } else if (action == "bank") {
    resolveAmountFromBank(store_, id);
  } else {
    // "Ignorer", and "Garder le mien": the finding is closed, the entry keeps its amount.
    resolveIgnore(store_, id);
  }
  changed();
  return Status::success();
}

void StatementCheckModel::link(const std::string& id, const std::string& bankId) {
  const ReconcileItem* current = currentItem();
  // Only the current missing-app finding can be linked; bankId is passed on as given.
  if (current == nullptr || current->id() != id || current->type() != kMissingApp) return;
  linkPair(store_, id, bankId);
  linkFor_.clear();
  step_ = 3;
  changed();
}

void StatementCheckModel::again() {
  // Restarts at step 1 only once no finding is pending on step 3.
  if (shownStep() != 3 || currentItem() != nullptr) return;
  reset();
}

// ---- The view.

Json StatementCheckModel::view() const {
  const int shown = shownStep();
  Json out = Json::object();
  out["title"] = kTitle;
  out["step"] = shown;
  // step_ only takes 1, 2 or 3, so the index stays within the three subtitles.
  out["subtitle"] = kSubtitles[shown - 1];
  if (shown == 1) out["pick"] = stepOneView();
  if (shown == 2) out["range"] = stepTwoView();
  if (shown == 3) out["check"] = stepThreeView();
  return out;
}

Json StatementCheckModel::stepOneView() const {
  Json out = Json::object();
  // Busy covers both the open chooser and the running read.
  out["busy"] = picking_ || reading_;
  out["reading"] = reading_;
  out["dropHover"] = dropHover_;
  out["error"] = error_;
  if (!table_) {
    out["table"] = nullptr;
    return out;
  }
  Json options = Json::array();
  // -1 comes first, matching the "not chosen" value that intMember and setColumn accept.
  options.push_back(Json{{"value", -1}, {"label", kNotChosen}});
  for (std::size_t i = 0; i < table_->headers.size(); ++i)
    options.push_back(Json{{"value", static_cast<int>(i)}, {"label", table_->headers[i]}});
  const std::size_t count = tally_.lines;
  const bool single = columns_.mode == AmountColumns::Kind::Single;
  Json table = Json::object();
  table["tiles"] =
      Json::array({Json{{"label", "Colonnes"}, {"value", table_->headers.size()}},
                   Json{{"label", "Lues"}, {"value", count}}, Json{{"label", "Ignorées"}, {"value", tally_.ignored}}});
  table["options"] = std::move(options);
  table["columns"] = Json{{"date", columns_.date},
                          {"label", columns_.label},
                          {"amount", columns_.amount},
                          {"debit", columns_.debit},
                          {"credit", columns_.credit}};
  table["mode"] = single ? "single" : "debitCredit";
  // A count of 1 reads "Suivant · 1 opération", 3 reads "Suivant · 3 opérations"; the button stays
  // off until the mapping is complete and a line was counted.
  table["next"] = Json{{"text", "Suivant · " + std::to_string(count) + " " + plural(count, "opération")},
                       {"enabled", columns_.effective().has_value() && count > 0}};
  out["table"] = std::move(table);
  return out;
}

Json StatementCheckModel::stepTwoView() const {
  return Json{{"from", rangeFrom_}, {"to", rangeTo_}, {"canStart", canStart()}};
}

Json StatementCheckModel::stepThreeView() const {
  std::size_t count = 0;
  const ReconcileItem* item = currentItem(&count);
  Json out = Json::object();
  out["count"] = count;
  out["countText"] = plural(count, "incohérence") + " à traiter";
  if (item == nullptr) {
    out["item"] = nullptr;
    return out;
  }
  const std::vector<Transaction>& visible = store_.visibleTransactions();
  const std::string type = item->type();
  const std::optional<StatementLine> statement = item->statement();
  const Transaction* tx = findVisible(visible, item->txId());

  Json card = Json::object();
  card["id"] = item->id();
  // Any type outside the three known ones goes out as "other", so the view carries one of four
  // values.
  card["type"] = type == kMissingApp || type == kMissingBank || type == kAmountDiff ? type : "other";
  if (type == kMissingApp) {
    card["badge"] = "🟠 Dans le relevé, absente de l'app";
    const StatementLine line = statement.value_or(StatementLine{});
    card["label"] = line.libelle.empty() ? "—" : line.libelle;
    card["amount"] = money(line.montant);
    card["date"] = line.date;
    const bool open = linkFor_ == item->id();
    card["linkOpen"] = open;
    card["linkText"] = std::string("C'est la même que… ") + (open ? "▲" : "▼");
    if (open) {
      // The pending "missing-bank" findings whose entry is still visible.
      std::unordered_map<std::string_view, const Transaction*> byId;
      // Ids are indexed once so each finding's entry is found without scanning `visible` again.
      byId.reserve(visible.size());
      for (const auto& t : visible) byId.emplace(t.id(), &t);
      // Set by every pending missing-bank finding whether or not its entry is visible; linkEmpty
      // gets its text only when there is none at all.
      bool anyUnlinked = false;
      Json choices = Json::array();
      for (const auto& other : store_.reconcileItems()) {
        if (!other.pending() || other.type() != kMissingBank) continue;
        anyUnlinked = true;
        auto found = byId.find(other.txId());
        if (found == byId.end()) continue;
        const Transaction& t = *found->second;
        choices.push_back(Json{
            {"id", other.id()}, {"description", t.description()}, {"amount", money(t.montant())}, {"date", t.date()}});
      }
      card["links"] = std::move(choices);
      card["linkEmpty"] = anyUnlinked ? "" : "Aucune transaction « sans relevé » disponible.";
    }
  } else if (type == kMissingBank) {
    card["badge"] = "🔵 Dans l'app, absente du relevé";
    if (tx != nullptr) {
      card["entry"] = Json{{"description", tx->description()},
                           {"amount", money(tx->montant())},
                           {"date", tx->date()},
                           {"panier", tx->panier()}};
    } else {
      card["entry"] = nullptr;
      card["notFound"] = "Transaction introuvable.";
    }
  } else if (type == kAmountDiff) {
    card["badge"] = "🟡 Montant différent";
    // A finding whose entry is no longer visible shows "—" for the amount and an empty text.
    card["mine"] = Json{{"label", "Mon app"},
                        {"amount", tx != nullptr ? formatMoney(tx->montant()) : "—"},
                        {"text", tx != nullptr ? tx->description() : ""}};
    const StatementLine line = statement.value_or(StatementLine{});
    // Without a statement line the bank side shows "—" and an empty label.
    card["bank"] =
        Json{{"label", "Banque"}, {"amount", statement ? formatMoney(line.montant) : "—"}, {"text", line.libelle}};
  } else {
    // A kind of finding this program does not know (written by a later version): it can be set
    // aside so that it does not block the check.
    card["badge"] = "Incohérence";
  }
  out["item"] = std::move(card);
  return out;
}

// ---- Intents.

void StatementCheckModel::install(CommandTable& table) {
  // Turns a Status into the null answer or its error.
  auto unit = [](Status status) { return status.ok() ? Result<Json>(Json()) : Result<Json>(status.error()); };
  table.add("import.pick", [this](const Json&, Reply reply) {
    pick();
    reply(Json());
  });
  table.add("import.set_column", [this, unit](const Json& args, Reply reply) {
    const std::optional<int> index = intMember(args, "index");
    // A missing, non-integer or out-of-range index is answered before setColumn runs.
    if (!index) {
      reply(invalid("Colonne inconnue."));
      return;
    }
    reply(unit(setColumn(textMember(args, "role"), *index)));
  });
  table.add("import.set_mode",
            [this, unit](const Json& args, Reply reply) { reply(unit(setMode(textMember(args, "mode")))); });
  table.add("import.change", [this](const Json&, Reply reply) {
    change();
    reply(Json());
  });
  table.add("import.next", [this](const Json&, Reply reply) {
    next();
    reply(Json());
  });
  table.add("import.set_range", [this, unit](const Json& args, Reply reply) {
    reply(unit(setRange(optionalText(args, "from"), optionalText(args, "to"))));
  });
  table.add("import.back", [this](const Json&, Reply reply) {
    back();
    reply(Json());
  });
  table.add("import.start", [this](const Json&, Reply reply) {
    start();
    reply(Json());
  });
  table.add("import.toggle_link", [this](const Json& args, Reply reply) {
    toggleLink(textMember(args, "id"));
    reply(Json());
  });
  table.add("import.resolve", [this, unit](const Json& args, Reply reply) {
    reply(unit(resolve(textMember(args, "id"), textMember(args, "action"))));
  });
  table.add("import.link", [this](const Json& args, Reply reply) {
    link(textMember(args, "id"), textMember(args, "bankId"));
    reply(Json());
  });
  table.add("import.again", [this](const Json&, Reply reply) {
    again();
    reply(Json());
  });
}

}  // namespace orvane
