#ifndef PLATFORM_REPLACE_FILE_H_
#define PLATFORM_REPLACE_FILE_H_

#include <sys/types.h>

#include <functional>
#include <string>

namespace platform {

// Puts the new content into the temporary's descriptor; false, with errno
// set, when it cannot.
using ContentWriter = std::function<bool(int fd)>;

// Replaces the file at `path` so that, even after a power cut, it holds its
// old content or all of the new, never part: the content goes into a
// temporary file beside it ("<path>." and six random letters or digits),
// made here and never through a link or anything else waiting at that name,
// flushed to disk, renamed over `path` (a link in `path`'s place is
// replaced, not followed), and the folder is flushed. `mode` is the new
// file's permission bits (before the umask). On any failure the temporary
// is removed, the old file stays as it was, and false is answered with
// errno set. The folder's flush comes after the rename and is done at best.
bool ReplaceFileDurably(const std::string& path, mode_t mode, const ContentWriter& write);
bool ReplaceFileDurably(const std::string& path, const std::string& bytes, mode_t mode = 0600);

// Replaces `to` durably as above with a copy of the regular file `from` (a
// link there is followed; anything else is refused with EINVAL, a folder
// with EISDIR), with `from`'s permission bits.
bool ReplaceFileWithCopyOf(const std::string& from, const std::string& to);

// Removes the temporaries a process that ended mid-replace left beside
// `path` (regular files under the names a replace gives its temporaries;
// nothing else). Only for a caller that knows no other replace of `path`
// runs.
void RemoveReplaceLeftovers(const std::string& path);

// Tests only: the temporaries' six characters come from `suffixes` (null:
// random again).
void SetReplaceSuffixesForTesting(std::function<std::string()> suffixes);

}  // namespace platform

#endif  // PLATFORM_REPLACE_FILE_H_
