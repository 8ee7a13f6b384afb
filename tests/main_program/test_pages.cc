/*
 * Provides helpers for page tests. InstallPage copies a page from the compiled-in pages folder
 * into a folder with placeholders filled, and PageConfig builds the program's JSON config around a
 * URL. PageReport reads back the lines a page logged, and ParseReportObject turns reported text
 * into a JSON object. The tests shown install a page, write a config from its URL, then poll
 * PageReport on the log.
 */
#include "tests/main_program/test_pages.h"

#include <json/json.h>

#include <fstream>
#include <memory>
#include <sstream>

namespace {

// A file that cannot be opened yields an empty string, because nothing is copied into text.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::string InstallPage(const std::string& render_dir, const std::string& name,
                        const std::map<std::string, std::string>& values) {
  std::string page = ReadFile(std::string(ZUMOVA_TEST_PAGES_DIR) + "/" + name);
  for (const auto& [key, value] : values) {
    const std::string mark = "{{" + key + "}}";
    // Searching resumes after the inserted value, so a value containing the mark is not replaced
    // again. For example, key A with value "{{A}}" leaves one "{{A}}".
    for (size_t at = page.find(mark); at != std::string::npos; at = page.find(mark, at)) {
      page.replace(at, mark.size(), value);
      at += value.size();
    }
  }
  const std::string path = render_dir + "/" + name;
  // The temporary stream is flushed and closed at the end of this statement, before the URL is
  // returned.
  std::ofstream(path, std::ios::binary) << page;
  return "file://" + path;
}

std::string PageConfig(const std::string& url, const std::string& webview_src,
                       const std::string& cookie_domain) {
  Json::Value config;
  config["version"] = "1.0.0.7";
  config["ChannelID"] = "ch9";
  config["app"] = "zumova";
  config["url"] = url;
  config["UpdateHost"] = "";
  config["webviewSrc"] = webview_src;
  config["cookieDomain"] = cookie_domain;
  return Json::writeString(Json::StreamWriterBuilder(), config);
}

std::optional<std::string> PageReport(const std::string& log_file, const std::string& key) {
  const std::string mark = "e2e:" + key + "=";
  std::string text = ReadFile(log_file);
  // A line the program is still writing counts once it is whole.
  const size_t whole = text.rfind('\n');
  // For example, "e2e:a=1\ne2e:a=2" with no final newline keeps only the first line, so key "a"
  // answers "1".
  text.resize(whole == std::string::npos ? 0 : whole + 1);
  std::istringstream lines(text);
  std::optional<std::string> last;
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find(mark);
    // The mark may sit anywhere in the line, and a later match overwrites an earlier one.
    if (at != std::string::npos) last = line.substr(at + mark.size());
  }
  return last;
}

Json::Value ParseReportObject(const std::string& text) {
  Json::Value object;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  // A parse error and valid non-object JSON, such as an array, both give an empty object.
  if (!reader->parse(text.data(), text.data() + text.size(), &object, &errors) ||
      !object.isObject()) {
    return Json::Value(Json::objectValue);
  }
  return object;
}
