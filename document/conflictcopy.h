// Conflict copies that sync tools leave beside a document changed on two machines between two
// syncs, and the desktop's trash that a merged one goes to.
//
// The names, for the document NAME.TVL (the extension in any case, as the document's own):
//   Syncthing            NAME.sync-conflict-YYYYMMDD-HHMMSS-DEVICE.TVL
//   Nextcloud, ownCloud  NAME (conflicted copy YYYY-MM-DD HHMMSS).TVL
//                        NAME_conflict-YYYYMMDD-HHMMSS.TVL
//   Dropbox              NAME (WHO's conflicted copy YYYY-MM-DD).TVL (and the like)
#pragma once

#include "document/ondisk.h"

#include <string>
#include <vector>

struct ConflictCopy {
    std::string path;
    std::string when; // "2026-01-04 09:15:30", or the date alone
    FileIdentity id;  // the file as it was found
};

// Is name a conflict copy of the document named docName (both without folders)? *pWhen gets
// the date and time the name carries.
bool IsConflictCopyName(const std::string& docName, const std::string& name, std::string* pWhen);

// The conflict copies beside the document at docPath, oldest name first.
std::vector<ConflictCopy> FindConflictCopies(const std::string& docPath);

// Moves the file to the desktop's trash (the freedesktop.org trash of the user's data folder,
// $XDG_DATA_HOME/Trash or ~/.local/share/Trash: the file under files/, where it came from
// under info/), so that a file manager can put it back. False with the reason when it cannot
// (the trash on another file system, say); the file then stays where it is.
bool MoveToTrash(const std::string& path, std::string* pReason);
