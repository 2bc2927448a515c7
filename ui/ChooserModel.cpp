/*
 * Drives the vault chooser screen. It lists recent stores, runs one open action at a time (a local
 * folder, a Drive sign-in or a recent store) and renders its state as JSON in view(). busy_ names
 * the running action and blocks new ones until that action's completion callback clears it, while
 * busyKey_ marks which recent entry is opening. Callbacks hold a weak_ptr to alive_ and do nothing
 * once the model is destroyed, and a store observer re-renders when the reopen error changes.
 */
#include "ui/ChooserModel.h"

#include "common/JsonMember.h"
#include "ui/ShellModel.h"

namespace orvane {

// Only ASCII letters are lowered, so "Annulé par l'utilisateur" becomes "annulé par l'utilisateur"
// and "Sign-in Cancelled" becomes "sign-in cancelled", and both match.
bool isCancelMessage(const std::string& message) {
  std::string lower = message;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower.find("annul") != std::string::npos || lower.find("cancel") != std::string::npos;
}

ChooserModel::ChooserModel(LedgerStore& store, ChooserActions actions) : store_(store), actions_(std::move(actions)) {
  // The observer captures `this`, so the token is kept and unregistered in the destructor.
  token_ = store_.observe([this](StoreField field) {
    if (field == StoreField::ReopenError) changed();
  });
}

ChooserModel::~ChooserModel() { store_.unobserve(token_); }

void ChooserModel::opened() {
  // While an action runs, its own completion decides the error, so reopening the screen leaves
  // that error in place.
  if (busy_.empty()) error_.clear();
  readRecent();
  changed();
}

void ChooserModel::readRecent() {
  if (!actions_.listRecent) return;
  actions_.listRecent([this, alive = std::weak_ptr<bool>(alive_)](Result<std::vector<StoreRef>> refs) {
    if (alive.expired()) return;
    // A list that cannot be read is simply absent.
    recent_ = refs.ok() ? std::move(refs.value()) : std::vector<StoreRef>{};
    changed();
  });
}

bool ChooserModel::run(const std::string& kind, std::function<void(ChooserActions::Done)> action,
                       std::function<void()> succeeded) {
  // Returns false without touching state when busy or when the action is unset. The commands below
  // ignore that result.
  if (!busy_.empty() || !action) return false;
  busy_ = kind;
  error_.clear();
  changed();
  action([this, alive = std::weak_ptr<bool>(alive_), succeeded = std::move(succeeded)](Status status) {
    if (alive.expired()) return;
    // A cancelled action ends silently, with no error text.
    if (!status.ok() && !isCancelMessage(status.error().message)) error_ = status.error().message;
    busy_.clear();
    // busyKey_ is set only by open_recent before run, but every completion clears it.
    busyKey_.clear();
    changed();
    // Runs after changed(), so the view already shows the chooser idle before, for example, the
    // Drive screen is shown.
    if (status.ok() && succeeded) succeeded();
  });
  return true;
}

Json ChooserModel::view() const {
  const bool busy = !busy_.empty();
  Json recent = Json::array();
  for (const StoreRef& ref : recent_) {
    // Any backend other than "local" is shown as Drive.
    const bool local = ref.backend == "local";
    recent.push_back(Json{{"key", storeRefKey(ref)},
                          {"kind", local ? "local" : "drive"},
                          {"title", storeDisplayName(ref)},
                          {"detail", local ? ref.path : std::string("Google Drive")},
                          {"busy", busy_ == "recent" && busyKey_ == storeRefKey(ref)}});
  }
  return Json{
      {"busy", busy_},
      {"disabled", busy},
      {"diagnostic", store_.reopenError().empty() ? "" : explainVaultMessage(store_.reopenError(), false)},
      {"error", error_},
      {"localLabel", busy_ == "local" ? "Ouverture…" : "Choisir un dossier"},
      {"driveLabel", busy_ == "drive" ? "Connexion…" : "Connecter Drive"},
      {"canCancelSignIn", busy_ == "drive"},
      {"recent", recent},
  };
}

void ChooserModel::install(CommandTable& table) {
  table.add("chooser.open_local", [this](const Json&, Reply reply) {
    run("local", actions_.openLocal);
    reply(Json());
  });
  table.add("chooser.connect_drive", [this](const Json&, Reply reply) {
    run("drive", actions_.connectDrive, [this] {
      if (actions_.showDrive) actions_.showDrive();
    });
    reply(Json());
  });
  table.add("chooser.cancel_sign_in", [this](const Json&, Reply reply) {
    // The connect action's own completion then clears busy_, because a cancel message leaves no
    // error.
    if (busy_ == "drive" && actions_.cancelSignIn) actions_.cancelSignIn();
    reply(Json());
  });
  table.add("chooser.open_recent", [this](const Json& args, Reply reply) {
    const std::string key = textMember(args, "key");
    for (const StoreRef& ref : recent_) {
      if (storeRefKey(ref) != key) continue;
      if (!busy_.empty() || !actions_.bind) break;
      // Set before run so the render inside run already marks this entry as busy.
      busyKey_ = key;
      run("recent", [this, ref](ChooserActions::Done done) { actions_.bind(ref, std::move(done)); });
      reply(Json());
      return;
    }
    // Reached when no entry matches or a match could not start. With nothing running the key is
    // reported unknown, otherwise the request ends quietly.
    if (busy_.empty()) {
      reply(Error(ErrorKind::NotFound, "Coffre inconnu."));
      return;
    }
    reply(Json());
  });
}

}  // namespace orvane
