/*
 * Builds every screen model from the shared services, wires the shell, chooser and Drive browser
 * to the vault binding and the Drive operations through action structs of lambdas, registers each
 * model with the hub under its screen name, and adds the hub's and each model's intents to a
 * command table.
 */
#include "ui/Screens.h"

#include "vault/RecentStores.h"

namespace orvane {

namespace {

ShellActions shellActions(const ScreenServices& s) {
  return ShellActions{
      [&binding = s.binding](bool silent) {
        RefreshOptions options;
        options.silent = silent;
        binding.refresh(options);
      },
      [&binding = s.binding] { binding.switchStore(); },
  };
}

ChooserActions chooserActions(const ScreenServices& s, ShellModel& shell) {
  ChooserActions actions;
  actions.openLocal = [&binding = s.binding](ChooserActions::Done done) { binding.openLocal(std::move(done)); };
  actions.connectDrive = [&drive = s.drive](ChooserActions::Done done) { drive.connectDrive(std::move(done)); };
  actions.cancelSignIn = [&drive = s.drive] { drive.cancelSignIn(); };
  actions.bind = [&binding = s.binding](const StoreRef& ref, ChooserActions::Done done) {
    binding.bind(ref, std::move(done));
  };
  // The device database may only be used from workers, so the listing goes through runBlocking on
  // the loop instead of being called here.
  actions.listRecent = [&loop = s.loop, &database = s.database](auto done) {
    runBlocking<Result<std::vector<StoreRef>>>(
        loop, [&database] { return listRecentStores(database); }, std::move(done));
  };
  // The chooser's Drive entry sets the shell's flag, which turns the shell's content from
  // "chooser" to "drive"; the browser's back clears it.
  actions.showDrive = [&shell] { shell.setDriveShown(true); };
  return actions;
}

DriveBrowserActions driveBrowserActions(const ScreenServices& s, ShellModel& shell) {
  DriveBrowserActions actions;
  actions.listFolders = [&drive = s.drive](const std::string& parentId, auto done) {
    drive.driveListFolders(parentId, std::move(done));
  };
  actions.hasPlan = [&drive = s.drive](const std::string& folderId, auto done) {
    drive.driveHasPlan(folderId, std::move(done));
  };
  actions.openAt = [&drive = s.drive](const std::string& folderId, const std::string& name, auto done) {
    drive.openDriveAt(folderId, name, std::move(done));
  };
  actions.back = [&shell] { shell.setDriveShown(false); };
  return actions;
}

}  // namespace

// Members are built in declaration order, so shell_ exists before chooser_ and driveBrowser_
// receive actions that capture it, and hub_, declared last, is built after every model it is
// given.
Screens::Screens(const ScreenServices& services, EventSink& sink)
    : services_(services),
      shell_(services.store, services.loop, services.settings, shellActions(services)),
      chooser_(services.store, chooserActions(services, shell_)),
      driveBrowser_(driveBrowserActions(services, shell_)),
      dashboard_(services.store),
      entryForm_(services.store),
      history_(services.store, services.binding, services.downloads, services.files),
      statementCheck_(services.store, services.files),
      hub_(services.loop, sink) {
  hub_.add("shell", shell_);
  hub_.add("chooser", chooser_);
  hub_.add("drive", driveBrowser_);
  // Screens of the tabs: hub_.add("<screen>", model) here.
  hub_.add("dashboard", dashboard_);
  hub_.add("saisie", entryForm_);
  hub_.add("historique", history_);
  hub_.add("import", statementCheck_);
}

Screens::~Screens() = default;

void Screens::install(CommandTable& table) {
  hub_.install(table);
  shell_.install(table);
  chooser_.install(table);
  driveBrowser_.install(table);
  // Screens of the tabs: their intents here (model.install(table) or install<Name>Commands).
  dashboard_.install(table);
  entryForm_.install(table);
  history_.install(table);
  statementCheck_.install(table);
}

}  // namespace orvane
