/*
 * Registers the Drive bridge commands. Each one reads its named text arguments with defaults,
 * calls the matching DriveOperations method, and turns the result into the command's JSON answer.
 * Operations that only report success or failure answer through statusReply; folder lists become
 * arrays of {id, name}.
 */
#include "ui/DriveCommands.h"

#include "common/JsonMember.h"
#include "ui/VaultCommands.h"

namespace orvane {

void installDriveCommands(CommandTable& table, DriveOperations& drive) {
  table.add("oauth_loopback_port", [&drive](const Json&, Reply reply) {
    std::optional<std::uint16_t> port = drive.fetchLoopbackPort();
    // A missing port and port 0 are both answered as an unavailable listener, so the page never
    // receives 0.
    if (!port || *port == 0) {
      reply(Error(ErrorKind::Failed, "Port loopback OAuth indisponible."));
      return;
    }
    reply(Json(*port));
  });
  table.add("drive_connect", [&drive](const Json&, Reply reply) { drive.connectDrive(statusReply(std::move(reply))); });
  table.add("drive_cancel_sign_in", [&drive](const Json&, Reply reply) {
    drive.cancelSignIn();
    reply(Json());
  });
  table.add("drive_list_folders", [&drive](const Json& args, Reply reply) {
    // Without parentId, the sub-folders of "root" are listed.
    drive.driveListFolders(textMember(args, "parentId", "root"),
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
  table.add("drive_has_plan", [&drive](const Json& args, Reply reply) {
    drive.driveHasPlan(textMember(args, "folderId", "root"), [reply = std::move(reply)](Result<bool> has) {
      // Converts the Result<bool> into a JSON boolean, or passes its error through unchanged.
      reply(has.ok() ? Result<Json>(Json(*has)) : Result<Json>(has.error()));
    });
  });
  table.add("drive_open_at", [&drive](const Json& args, Reply reply) {
    // Without arguments, the vault is opened in folder "root" with the name "orvane".
    drive.openDriveAt(textMember(args, "folderId", "root"), textMember(args, "name", "orvane"),
                      statusReply(std::move(reply)));
  });
}

}  // namespace orvane
