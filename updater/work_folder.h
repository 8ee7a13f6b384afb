#ifndef UPDATER_WORK_FOLDER_H_
#define UPDATER_WORK_FOLDER_H_

#include <string>

namespace helper {

class MsgEngine;

// Entries the log folder beside the worker folders keeps.
constexpr size_t kLogFolderKeep = 50;

// The usual identity folder of `identity`: "zumova_update_" + identity in
// $TMPDIR, or with TMPDIR unset in the user's private runtime folder; ""
// when TMPDIR is unset and there is no such folder.
std::string IdentityFolderFor(const std::string& identity);

// Prepares the client end's work folder from the install folder
// `install_dir`: removes the worker folders of earlier runs, prunes the log
// folder, makes a fresh worker folder and copies the updater program and this
// library into it (the crash-report server into the identity folder when the
// engine has a dump-server text), then points the engine at the copies.
// Programs are only ever started from folders private to this user: when the
// usual identity folder cannot be made private (another user has it), a
// private folder beside it takes its place; when none can be had nothing is
// prepared.
void copyFile(MsgEngine& engine, const std::string& install_dir, const std::string& identity);

// Copies `from` over `to` durably (platform::ReplaceFileWithCopyOf): `to`
// holds the old file or the whole copy, never part. 0, or a Windows error
// number.
int CopyFileReplacing(const std::string& from, const std::string& to);

}  // namespace helper

#endif  // UPDATER_WORK_FOLDER_H_
