#include "subprocess/homework/homework_paths.h"

#include <sys/stat.h>

#include <string_view>

#include "common/util/app_paths.h"
#include "common/util/file_util.h"
#include "include/cef_file_util.h"

bool IsAcceptedHomeworkId(const std::string& id) {
  // A zero byte would end every file name made from the id early, so the
  // id would name another file than it says. "." names the homework folder
  // itself.
  return !id.empty() && id != "." &&
         id.find_first_of(std::string_view("/\\:\0", 4)) == std::string::npos &&
         id.find("..") == std::string::npos;
}

std::string GetHomeworkRoot() {
  const std::string homework = GetCacheDir() + "/homework";
  if (!PathExists(homework)) CefCreateDirectory(homework);
  return homework;
}

std::string GetHomeworkDir(const std::string& id) { return GetHomeworkRoot() + "/" + id; }

std::string HomeworkMarker(const std::string& folder) { return folder + "/story.html"; }

std::string GetHomeworkState(const std::string& id) {
  if (!IsAcceptedHomeworkId(id)) return "";
  const std::string folder = GetHomeworkDir(id);
  // Only a folder of its own is a homework: an archive or a link that the
  // id happens to name is left alone.
  struct stat status;
  if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return "";
  if (PathExists(HomeworkMarker(folder))) return folder;
  CefDeleteFile(folder, true);
  return "";
}
