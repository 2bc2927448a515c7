/*
 * Runs the Drive folder browser. path_ is the chain of folders from kTop to the current one.
 * list() fetches the current folder's sub-folders, and enter and crumb move along the path before
 * listing again. use() asks hasPlan about the current folder, then calls openAt; while that runs,
 * opening_ blocks moves, use, retry and back. Callbacks hold a weak_ptr to alive_, so answers that
 * arrive after the model is destroyed are ignored.
 */
#include "ui/DriveBrowserModel.h"

#include "common/JsonMember.h"

namespace orvane {

namespace {

const DriveFolder kTop{"root", "Mon Drive"};

}  // namespace

DriveBrowserModel::DriveBrowserModel(DriveBrowserActions actions) : actions_(std::move(actions)), path_{kTop} {}

void DriveBrowserModel::opened() {
  path_ = {kTop};
  folders_.clear();
  opening_ = false;
  openingLabel_ = "Ouverture…";
  list();
}

void DriveBrowserModel::list() {
  // Numbering each listing marks stale answers. If the user enters A and then B quickly, A's
  // answer carries 1 while listing_ is 2, so it is dropped.
  const std::uint64_t listing = ++listing_;
  loading_ = true;
  error_.clear();
  changed();
  // Without a listFolders action the screen stays in its loading state.
  if (!actions_.listFolders) return;
  actions_.listFolders(path_.back().id,
                       [this, listing, alive = std::weak_ptr<bool>(alive_)](Result<std::vector<DriveFolder>> folders) {
                         // The answer of a folder that is no longer current, or of an older listing of it, is dropped.
                         if (alive.expired() || listing != listing_) return;
                         // A failed listing shows no folders, only the error.
                         if (folders.ok()) {
                           folders_ = std::move(folders.value());
                         } else {
                           folders_.clear();
                           error_ = folders.error().message;
                         }
                         loading_ = false;
                         changed();
                       });
}

void DriveBrowserModel::enter(const std::string& id) {
  if (opening_) return;
  // Only an id from the current listing is accepted; an unknown id leaves the path unchanged.
  for (const DriveFolder& folder : folders_) {
    if (folder.id != id) continue;
    path_.push_back(folder);
    list();
    return;
  }
}

void DriveBrowserModel::crumb(size_t index) {
  if (opening_ || index >= path_.size()) return;
  if (index + 1 == path_.size()) return;  // the current folder's own entry is disabled
  path_.resize(index + 1);
  list();
}

void DriveBrowserModel::use() {
  // Ignored while an opening or a listing runs, or when either action is missing.
  if (opening_ || loading_ || !actions_.hasPlan || !actions_.openAt) return;
  // The callbacks capture this copy, so they keep naming the folder chosen now.
  const DriveFolder folder = path_.back();
  opening_ = true;
  openingLabel_ = "Ouverture…";
  error_.clear();
  changed();
  auto alive = std::weak_ptr<bool>(alive_);
  auto fail = [this, alive](const Error& error) {
    if (alive.expired()) return;
    error_ = error.message;
    opening_ = false;
    changed();
  };
  actions_.hasPlan(folder.id, [this, folder, alive, fail](Result<bool> has) {
    if (alive.expired()) return;
    if (!has.ok()) {
      fail(has.error());
      return;
    }
    // The label shows which of the two openAt will do: load the vault found in the folder, or
    // create it.
    openingLabel_ = *has ? "Chargement…" : "Création…";
    changed();
    actions_.openAt(folder.id, folder.name, [fail](Status opened) {
      // On success the store is bound and the shell shows the frame instead of this screen.
      if (!opened.ok()) fail(opened.error());
    });
  });
}

Json DriveBrowserModel::view() const {
  Json path = Json::array();
  for (size_t i = 0; i < path_.size(); ++i) {
    path.push_back(Json{{"index", i}, {"name", path_[i].name}, {"current", i + 1 == path_.size()}});
  }
  Json folders = Json::array();
  for (const DriveFolder& folder : folders_) folders.push_back(Json{{"id", folder.id}, {"name", folder.name}});
  std::string content = "list";
  // Loading takes precedence over an error, and an error over an empty listing.
  if (loading_) {
    content = "loading";
  } else if (!error_.empty()) {
    content = "error";
  } else if (folders_.empty()) {
    content = "empty";
  }
  return Json{
      {"path", path},
      {"content", content},
      {"folders", folders},
      {"error", error_},
      {"opening", opening_},
      {"useLabel", opening_ ? openingLabel_ : std::string("Utiliser ce dossier")},
      {"useDisabled", opening_ || loading_},
      {"backDisabled", opening_},
      {"movesDisabled", opening_},
  };
}

void DriveBrowserModel::install(CommandTable& table) {
  table.add("drive.enter", [this](const Json& args, Reply reply) {
    enter(textMember(args, "id"));
    reply(Json());
  });
  table.add("drive.crumb", [this](const Json& args, Reply reply) {
    // A missing, non-integer or negative index is refused here. An index past the end passes, and
    // crumb ignores it.
    const Json& index = args.contains("index") ? args["index"] : Json();
    if (!index.is_number_integer() || index.get<long long>() < 0) {
      reply(Error(ErrorKind::Invalid, "Dossier inconnu."));
      return;
    }
    crumb(static_cast<size_t>(index.get<long long>()));
    reply(Json());
  });
  table.add("drive.retry", [this](const Json&, Reply reply) {
    // A retry during an opening is ignored but still answered.
    if (!opening_) list();
    reply(Json());
  });
  table.add("drive.use", [this](const Json&, Reply reply) {
    use();
    reply(Json());
  });
  table.add("drive.back", [this](const Json&, Reply reply) {
    if (!opening_ && actions_.back) actions_.back();
    reply(Json());
  });
}

}  // namespace orvane
