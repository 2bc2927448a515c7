#include "host/AppServices.h"

#include <iostream>

#include "common/JsonMember.h"
#include "ledger/Time.h"
#include "ledger/TransactionsCsv.h"
#include "platform/DownloadFolder.h"
#include "platform/Downloads.h"
#include "platform/SqliteDeviceStore.h"
#include "vault/DeviceSettings.h"
#include "vault/RecentStores.h"

namespace orvane {

namespace {

// A path the window tests give in advance to the next chooser, which then does not open.
class PresetPath {
 public:
  void set(std::string path) { path_ = std::move(path); }
  // Hands the preset path to `done` and forgets it; false when there is none.
  bool answer(std::function<void(std::optional<std::string>)>& done) {
    if (!path_) return false;
    std::optional<std::string> path = std::move(path_);
    path_.reset();
    done(std::move(path));
    return true;
  }

 private:
  std::optional<std::string> path_;
};

}  // namespace

// The desktop's folder and file choosers, which the window tests can answer in advance.
class AppServices::Picker final : public FolderPicker, public FilePicker {
 public:
  void pickFolder(const std::string& title, std::function<void(std::optional<std::string>)> done) override {
    if (!folderPreset_.answer(done)) folders_.pickFolder(title, std::move(done));
  }
  void pickFile(const std::string& title, const FileFilter& filter,
                std::function<void(std::optional<std::string>)> done) override {
    if (!filePreset_.answer(done)) files_.pickFile(title, filter, std::move(done));
  }
  void setApplication(GtkApplication* application) { application_ = application; }
  void presetFolder(std::string path) { folderPreset_.set(std::move(path)); }
  void presetFile(std::string path) { filePreset_.set(std::move(path)); }

 private:
  GtkWindow* window() const { return application_ ? gtk_application_get_active_window(application_) : nullptr; }

  GtkApplication* application_ = nullptr;
  GtkFolderPicker folders_{[this] { return window(); }};
  GtkFilePicker files_{[this] { return window(); }};
  PresetPath folderPreset_, filePreset_;
};

namespace {

// Replies null on success, the error otherwise.
std::function<void(Status)> statusReply(Reply reply) {
  return [reply = std::move(reply)](Status status) {
    reply(status.ok() ? Result<Json>(Json()) : Result<Json>(status.error()));
  };
}

}  // namespace

AppServices::AppServices(CommandTable& commands, BrowserOpener& browser, bool automation)
    : settings_(openDeviceSettings()),
      database_(openTarnixDatabase()),
      cache_(loop_, *database_),
      store_(loop_, systemClock(), cache_, deviceIdFrom(*settings_),
             [](const std::string& line) { std::cerr << line << '\n'; }),
      picker_(std::make_unique<Picker>()),
      binding_(store_, cache_, *database_, settings_.get(), *picker_),
      drive_(loop_, http_, systemClock(), credentials_, settings_.get(), codes_,
             DriveHost{[this]() -> std::optional<std::uint16_t> {
                         if (!listener_) return std::nullopt;
                         return listener_->port();
                       },
                       DriveHost::browserOn(loop_, browser)},
             binding_, store_, *database_, DriveOperationsConfig::fromBuild()) {
  binding_.setDriveHooks(drive_.hooks());
  installCommands(commands, automation);
}

AppServices::~AppServices() = default;

Status AppServices::setup(GtkApplication* application, EventSink& events) {
  picker_->setApplication(application);
  events_ = &events;
  // The listener thread hands each redirect to the sign-in under way and, on the main thread,
  // to the page as the event "oauth://code".
  auto listener = LoopbackListener::start([this](const LoopbackRedirect& redirect) {
    codes_.publish(redirect.code, redirect.state);
    loop_.post([this, code = redirect.code] {
      if (events_) events_->emit("oauth://code", Json(code));
    });
  });
  if (!listener.ok()) return listener.error();
  listener_ = std::move(listener.value());
  forwarder_ = std::make_unique<StateEventForwarder>(store_, events);
  binding_.init();
  return Status::success();
}

FilePicker& AppServices::filePicker() { return *picker_; }

void AppServices::shutdown() {
  binding_.saveBeforeExit();
  forwarder_.reset();
  events_ = nullptr;
}

void AppServices::installCommands(CommandTable& commands, bool automation) {
  installStoreCommands(commands, store_);

  commands.add("oauth_loopback_port", [this](const Json&, Reply reply) {
    if (!listener_) {
      reply(Error(ErrorKind::Failed, "Port loopback OAuth indisponible."));
      return;
    }
    reply(Json(listener_->port()));
  });

  // The vault.
  commands.add("vault_open_local",
               [this](const Json&, Reply reply) { binding_.openLocal(statusReply(std::move(reply))); });
  commands.add("vault_bind", [this](const Json& args, Reply reply) {
    const StoreRef ref = StoreRef::fromJson(args.value("ref", Json::object()));
    if (ref.backend.empty()) {
      reply(Error(ErrorKind::Invalid, "Coffre inconnu."));
      return;
    }
    binding_.bind(ref, statusReply(std::move(reply)));
  });
  commands.add("vault_recent", [this](const Json&, Reply reply) {
    runBlocking<Result<std::vector<StoreRef>>>(
        loop_, [db = database_.get()] { return listRecentStores(*db); },
        [reply = std::move(reply)](Result<std::vector<StoreRef>> refs) {
          if (!refs.ok()) {
            reply(refs.error());
            return;
          }
          Json out = Json::array();
          for (const auto& ref : *refs) {
            Json item = ref.toJson();
            item["key"] = storeRefKey(ref);
            item["name"] = storeDisplayName(ref);
            out.push_back(std::move(item));
          }
          reply(std::move(out));
        });
  });
  commands.add("vault_switch", [this](const Json&, Reply reply) {
    binding_.switchStore();
    reply(Json());
  });
  commands.add("vault_sync_now", [this](const Json&, Reply reply) { binding_.syncNow(statusReply(std::move(reply))); });
  commands.add("vault_refresh", [this](const Json& args, Reply reply) {
    RefreshOptions options;
    options.silent = args.value("silent", false);
    binding_.refresh(options, [reply = std::move(reply)] { reply(Json()); });
  });
  // Files handed to the user as downloads: the whole ledger as a JSON backup, the visible entries
  // as CSV. The answer is the path written.
  auto download = [this](std::string name, std::string mediaType, std::string text, Reply reply) {
    runBlocking<Result<std::string>>(
        loop_,
        [name = std::move(name), mediaType = std::move(mediaType), text = std::move(text)] {
          return FolderDownloads(downloadFolder()).save(name, mediaType, text);
        },
        [reply = std::move(reply)](Result<std::string> path) {
          reply(path.ok() ? Result<Json>(Json{{"path", *path}}) : Result<Json>(path.error()));
        });
  };
  commands.add("ledger_export_json", [this, download](const Json&, Reply reply) {
    download("tarnix-" + todayDate(store_.clock()) + ".json", "application/json", binding_.exportJSON(),
             std::move(reply));
  });
  commands.add("transactions_export_csv", [this, download](const Json&, Reply reply) {
    download("transactions-" + todayDate(store_.clock()) + ".csv", "text/csv;charset=utf-8",
             transactionsToCsv(store_.visibleTransactions()), std::move(reply));
  });
  commands.add("ledger_import_json", [this](const Json& args, Reply reply) {
    Status imported = binding_.importJSON(textMember(args, "text"));
    reply(imported.ok() ? Result<Json>(Json()) : Result<Json>(imported.error()));
  });

  // Google Drive.
  commands.add("drive_connect",
               [this](const Json&, Reply reply) { drive_.connectDrive(statusReply(std::move(reply))); });
  commands.add("drive_cancel_sign_in", [this](const Json&, Reply reply) {
    drive_.cancelSignIn();
    reply(Json());
  });
  commands.add("drive_list_folders", [this](const Json& args, Reply reply) {
    drive_.driveListFolders(textMember(args, "parentId", "root"),
                            [reply = std::move(reply)](Result<std::vector<DriveFolder>> folders) {
                              if (!folders.ok()) {
                                reply(folders.error());
                                return;
                              }
                              Json out = Json::array();
                              for (const auto& f : *folders) out.push_back(Json{{"id", f.id}, {"name", f.name}});
                              reply(std::move(out));
                            });
  });
  commands.add("drive_has_plan", [this](const Json& args, Reply reply) {
    drive_.driveHasPlan(textMember(args, "folderId", "root"), [reply = std::move(reply)](Result<bool> has) {
      reply(has.ok() ? Result<Json>(Json(*has)) : Result<Json>(has.error()));
    });
  });
  commands.add("drive_open_at", [this](const Json& args, Reply reply) {
    drive_.openDriveAt(textMember(args, "folderId", "root"), textMember(args, "name", "orvane"),
                       statusReply(std::move(reply)));
  });

  if (automation) {
    commands.add("automation_pick_folder", [this](const Json& args, Reply reply) {
      picker_->presetFolder(textMember(args, "path"));
      reply(Json());
    });
    commands.add("automation_pick_file", [this](const Json& args, Reply reply) {
      picker_->presetFile(textMember(args, "path"));
      reply(Json());
    });
  }
}

}  // namespace orvane
