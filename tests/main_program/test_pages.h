#ifndef TESTS_MAIN_PROGRAM_TEST_PAGES_H_
#define TESTS_MAIN_PROGRAM_TEST_PAGES_H_

#include <json/json.h>

#include <map>
#include <optional>
#include <string>

#include "tests/main_program/program_fixture.h"

// A test of pages in the program. Its copies run under a file name of their
// own: a start that finds an instance without a window ends every process of
// its own file name, and the main program's tests make such starts while
// these run beside them.
class PageProgramTest : public ProgramTest {
 protected:
  PageProgramTest() : ProgramTest("zumova-pages") {}
};

// Writes the test page `name` (from tests/main_program/pages) into
// `render_dir` with each "{{KEY}}" of `values` filled in; answers the page's
// file: URL.
std::string InstallPage(const std::string& render_dir, const std::string& name,
                        const std::map<std::string, std::string>& values = {});

// A config.json that starts the program on `url`, with the cookies' URL and
// domain given (empty: none).
std::string PageConfig(const std::string& url, const std::string& webview_src = "",
                       const std::string& cookie_domain = "");

// The text of the last line "e2e:<key>=<text>" a page wrote to the program's
// log file through NaBridge.log, or nothing while there is none.
std::optional<std::string> PageReport(const std::string& log_file, const std::string& key);

// The JSON object a page reported as `text`; an empty object when the text
// is not one.
Json::Value ParseReportObject(const std::string& text);

#endif  // TESTS_MAIN_PROGRAM_TEST_PAGES_H_
