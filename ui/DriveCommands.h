// Google Drive on the bridge: sign in, browse folders, find or create a vault in a folder.
#pragma once

#include "google/DriveOperations.h"
#include "ui/CommandTable.h"

namespace orvane {

// Adds to `table` (`drive` must outlive it; answers come on the loop thread):
//  - "oauth_loopback_port" {} → the port of the loopback sign-in listener;
//  - "drive_connect" {} → null once signed in (through the browser when needed);
//  - "drive_cancel_sign_in" {} → null; a sign-in waiting for the browser ends as cancelled;
//  - "drive_list_folders" {parentId?} → [{id, name}] of the sub-folders ("root" by default);
//  - "drive_has_plan" {folderId?} → whether the folder holds a vault;
//  - "drive_open_at" {folderId?, name?} → null once the vault there is bound (created when none).
void installDriveCommands(CommandTable& table, DriveOperations& drive);

}  // namespace orvane
