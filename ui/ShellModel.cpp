/*
 * Computes what fills the window from the store's state, re-renders on the store changes the shell
 * shows, and handles the shell's intents. Two timers run on the loop: one re-arms itself every
 * five minutes for a silent refresh while a vault is bound, the other is a one-shot that keeps
 * focus refreshes at least 4000 ms apart. The theme is read from the settings at construction and
 * written back by each set_theme.
 */
#include "ui/ShellModel.h"

#include <array>

#include "common/JsonMember.h"

namespace orvane {

namespace {

struct Tab {
  const char* id;
  const char* label;
  const char* shortLabel;
};

// The tab ids are the same names Screens gives the tab models in the hub.
constexpr std::array<Tab, 4> kTabs{{
    {"dashboard", "Tableau de bord", "Tableau"},
    {"saisie", "Saisie rapide", "Saisie"},
    {"historique", "Historique", "Historique"},
    {"import", "Contrôle", "Contrôle"},
}};

}  // namespace

std::string readStoredTheme(SettingsStore* settings) {
  if (settings == nullptr) return "dark";
  std::optional<std::string> value = settings->get(kThemeKey);
  // Only the exact stored value "light" gives light; a null store, a missing key or any other text
  // gives "dark".
  return value && *value == "light" ? "light" : "dark";
}

std::string explainVaultMessage(const std::string& message, bool retryHint) {
  // The French hint is chosen by a substring of the English message: "sync timeout" becomes "sync
  // timeout — pas de réponse en 20 s", and any other message comes back unchanged.
  if (message.find("SILENT_AUTH_REQUIRED") != std::string::npos) {
    return message + (retryHint ? " — reconnexion Google nécessaire : cliquez sur Réessayer"
                                : " — reconnexion Google nécessaire : rouvrez votre coffre Drive");
  }
  if (message.find("sync timeout") != std::string::npos) return message + " — pas de réponse en 20 s";
  return message;
}

ShellModel::ShellModel(LedgerStore& store, EventLoop& loop, SettingsStore* settings, ShellActions actions)
    : store_(store), loop_(loop), settings_(settings), actions_(std::move(actions)), theme_(readStoredTheme(settings)) {
  token_ = store_.observe([this](StoreField field) {
    // Entry, config and imported-hash changes never reach the shell's view, so they return before
    // changed().
    switch (field) {
      case StoreField::Transactions:
      case StoreField::Config:
      case StoreField::ImportedHashes:
        return;
      case StoreField::Bound:
        // A vault was bound or left: the chooser that comes back starts without the browser.
        driveShown_ = false;
        break;
      default:
        break;
    }
    changed();
  });
  quietSyncTimer_ = loop_.startTimer(kQuietSyncEvery, [this] { quietSync(); });
}

ShellModel::~ShellModel() {
  store_.unobserve(token_);
  // Both timers are cancelled here because their callbacks capture this.
  if (quietTimer_ != 0) loop_.cancelTimer(quietTimer_);
  if (quietSyncTimer_ != 0) loop_.cancelTimer(quietSyncTimer_);
}

void ShellModel::quietSync() {
  // The next run is scheduled before the refresh, so the cycle keeps going whether or not a vault
  // is bound at this moment.
  quietSyncTimer_ = loop_.startTimer(kQuietSyncEvery, [this] { quietSync(); });
  if (store_.bound() && actions_.refresh) actions_.refresh(true);
}

void ShellModel::setDriveShown(bool shown) {
  if (driveShown_ == shown) return;
  driveShown_ = shown;
  changed();
}

void ShellModel::focusGained() {
  // While the quiet timer is pending a focus does nothing: a focus at 0 ms refreshes, one at 3000
  // ms is ignored, and one at 4500 ms refreshes again, since the timer cleared itself at 4000 ms.
  if (quietTimer_ != 0) return;
  quietTimer_ = loop_.startTimer(kFocusQuiet, [this] { quietTimer_ = 0; });
  if (actions_.refresh) actions_.refresh(true);
}

Json ShellModel::view() const {
  std::string content;
  // Loading wins over bound: a reopening vault shows the loading screen with its own text.
  if (store_.reopening() || !store_.ready()) {
    content = "loading";
  } else if (store_.bound()) {
    content = "frame";
  } else {
    content = driveShown_ ? "drive" : "chooser";
  }
  const bool syncing = store_.syncing();
  Json tabs = Json::array();
  for (const Tab& tab : kTabs) tabs.push_back(Json{{"id", tab.id}, {"label", tab.label}, {"short", tab.shortLabel}});
  Json banner = nullptr;
  if (!store_.reopenError().empty()) {
    banner = Json{{"message", "Synchronisation : " + explainVaultMessage(store_.reopenError(), true)},
                  {"retryLabel", syncing ? "Synchro…" : "Réessayer"},
                  {"retryDisabled", syncing}};
  }
  const size_t pending = store_.pendingReconcileCount();
  return Json{
      {"content", content}, {"loadingText", store_.reopening() ? "Ouverture de votre coffre…" : "Chargement…"},
      {"theme", theme_},    {"vaultName", store_.coffreName().empty() ? "Orvane" : store_.coffreName()},
      {"syncing", syncing}, {"refreshLabel", syncing ? "Synchronisation…" : "Rafraîchir"},
      {"banner", banner},   {"pendingBadge", pending > 0 ? std::to_string(pending) : ""},
      {"tabs", tabs},
  };
}

void ShellModel::install(CommandTable& table) {
  table.add("shell.refresh", [this](const Json&, Reply reply) {
    // Skipped while a sync runs, yet the reply is still sent.
    if (!store_.syncing() && actions_.refresh) actions_.refresh(false);
    reply(Json());
  });
  table.add("shell.focus", [this](const Json&, Reply reply) {
    focusGained();
    reply(Json());
  });
  table.add("shell.switch_store", [this](const Json&, Reply reply) {
    if (actions_.switchStore) actions_.switchStore();
    reply(Json());
  });
  table.add("shell.set_theme", [this](const Json& args, Reply reply) {
    const std::string theme = textMember(args, "theme");
    if (theme != "dark" && theme != "light") {
      reply(Error(ErrorKind::Invalid, "Thème inconnu : " + theme));
      return;
    }
    // An unchanged theme neither re-renders nor calls the listener, but it is still written to the
    // settings below.
    if (theme != theme_) {
      theme_ = theme;
      changed();
      if (themeListener_) themeListener_(theme_);
    }
    // Written at once: a settings write is a few milliseconds, and the key is then on disk before
    // the window can close. A failing store keeps the theme for this run only.
    if (settings_ != nullptr) (void)settings_->set(kThemeKey, theme);
    reply(Json());
  });
}

}  // namespace orvane
