#include "libcef/engine/common/request_maker.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using cef_engine::RequesterUrl;

TEST(RequestMakerTest, OnlyWhatTheEngineVouchesForNamesTheMaker) {
  const std::string file_page = "file:///opt/zumova/render/web/index.html";
  const std::string web_page = "http://127.0.0.1:8000/home";
  const std::string url = "https://learn.example/rest/gossip/class/1/user/2/events";
  struct Case {
    const char* name;
    const char* origin;
    const char* mode;
    const char* site;
    std::string page;
    std::optional<std::string> maker;
  };
  const Case cases[] = {
      // A CORS request or a beacon of a web document names its origin.
      {"web fetch", "http://127.0.0.2:81", "cors", "cross-site", web_page, "http://127.0.0.2:81/"},
      {"web fetch in a file page", "http://127.0.0.2:81", "cors", "cross-site", file_page,
       "http://127.0.0.2:81/"},
      {"https origin", "https://school.example", "cors", "cross-site", web_page,
       "https://school.example/"},
      {"beacon", "http://127.0.0.1:8000", "no-cors", "cross-site", web_page,
       "http://127.0.0.1:8000/"},
      // An opaque origin, or anything that is not an origin, names no one.
      {"sandboxed frame", "null", "cors", "cross-site", web_page, std::nullopt},
      {"origin with a path", "http://127.0.0.1:8000/x", "cors", "cross-site", web_page,
       std::nullopt},
      {"other scheme", "ftp://127.0.0.1", "cors", "cross-site", web_page, std::nullopt},
      {"empty origin", "", "cors", "cross-site", file_page, std::nullopt},
      // A file: document: its beacon names "file://", its CORS request no
      // origin at all; the file page stands for it.
      {"file beacon", "file://", "no-cors", "cross-site", file_page, file_page},
      {"file beacon, web page", "file://", "no-cors", "cross-site", web_page, std::nullopt},
      {"file fetch", nullptr, "cors", "cross-site", file_page, file_page},
      {"file fetch, web page", nullptr, "cors", "cross-site", web_page, std::nullopt},
      // Without Origin, a request that is not CORS names no one: <img>,
      // no-cors fetch, and a same-origin request of the service's own page.
      {"image", nullptr, "no-cors", "cross-site", file_page, std::nullopt},
      {"no-cors fetch", nullptr, "no-cors", "cross-site", file_page, std::nullopt},
      {"navigation", nullptr, "navigate", "cross-site", file_page, std::nullopt},
      // A same-origin request comes from a document of the URL's origin.
      {"same origin", nullptr, "cors", "same-origin", file_page, "https://learn.example/"},
      {"same origin image", nullptr, "no-cors", "same-origin", web_page, "https://learn.example/"},
      {"same site is not same origin", nullptr, "cors", "same-site", file_page, std::nullopt},
      {"no fetch headers", nullptr, nullptr, nullptr, file_page, std::nullopt},
  };
  // A same-origin request of a URL that has no web origin names no one.
  EXPECT_EQ(RequesterUrl("data:,x", nullptr, "cors", "same-origin", web_page), std::nullopt);
  EXPECT_EQ(RequesterUrl("http://127.0.0.1:8000/a?b", nullptr, "cors", "same-origin", web_page),
            "http://127.0.0.1:8000/");
  for (const Case& c : cases) {
    EXPECT_EQ(RequesterUrl(url, c.origin, c.mode, c.site, c.page), c.maker) << c.name;
  }
}

}  // namespace
