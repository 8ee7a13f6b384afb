#include "subprocess/homework/homework_paths.h"

#include "common/util/app_paths.h"
#include "common/util/file_util.h"
#include "include/cef_file_util.h"

bool IsAcceptedHomeworkId(const std::string& id) {
  return !id.empty() && id.find_first_of("/\\:") == std::string::npos &&
         id.find("..") == std::string::npos;
}

std::string GetHomeworkDir(const std::string& id) {
  const std::string homework = GetCacheDir() + "/homework/";
  if (!PathExists(homework)) CefCreateDirectory(homework);
  return homework + id;
}

std::string HomeworkMarker(const std::string& folder) { return folder + "/story.html"; }

std::string GetHomeworkState(const std::string& id) {
  if (!IsAcceptedHomeworkId(id)) return "";
  const std::string folder = GetHomeworkDir(id);
  if (!PathExists(folder)) return "";
  if (PathExists(HomeworkMarker(folder))) return folder;
  CefDeleteFile(folder, true);
  return "";
}
