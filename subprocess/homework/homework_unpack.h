#ifndef SUBPROCESS_HOMEWORK_HOMEWORK_UNPACK_H_
#define SUBPROCESS_HOMEWORK_HOMEWORK_UNPACK_H_

#include <string>

// Unpacks `archive` into `folder` as a whole or not at all: the entries go
// into a new private folder beside it, which replaces `folder` only when
// every entry was written. Answers UnzipToDir's result (0 on success), or -1
// when the folder could not be put in place; a failed unpack leaves nothing
// behind and `folder` as it was. The unpack holds the lock of its private
// folder (FileLock::LockOpenFile) until the folder is renamed or removed, so a sweep can
// tell it from one that a dead unpack left.
int UnpackHomework(const std::string& archive, const std::string& folder);

// Whether `name` is one UnpackHomework gives its private folders: "..",
// any number of "_", six letters or digits.
bool IsStagingFolderName(const std::string& name);

#endif  // SUBPROCESS_HOMEWORK_HOMEWORK_UNPACK_H_
