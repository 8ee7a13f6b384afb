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
    const char* site;
    std::string page;
    std::optional<std::string> maker;
  };
  const Case cases[] = {
      // A CORS request or a beacon of a web document, or of its worker,
      // names its origin, whatever page it is in.
      {"web fetch", "http://127.0.0.2:81", "cross-site", web_page, "http://127.0.0.2:81/"},
      {"web fetch in a file page", "http://127.0.0.2:81", "cross-site", file_page,
       "http://127.0.0.2:81/"},
      {"https origin", "https://school.example", "cross-site", web_page, "https://school.example/"},
      // An opaque origin, or anything that is not an origin, names no one.
      {"sandboxed frame", "null", "cross-site", web_page, std::nullopt},
      {"origin with a path", "http://127.0.0.1:8000/x", "cross-site", web_page, std::nullopt},
      {"other scheme", "ftp://127.0.0.1", "cross-site", web_page, std::nullopt},
      {"empty origin", "", "cross-site", file_page, std::nullopt},
      // A file: document (or its worker) names "file://"; the file page
      // stands for it, and no web page holds one.
      {"file document", "file://", "cross-site", file_page, file_page},
      {"file document, web page", "file://", "cross-site", web_page, std::nullopt},
      // Without Origin, a request that is not same-origin names no one: a
      // CORS request of a document that may read any URL (no such document
      // is made), an <img>, a no-cors fetch, a navigation.
      {"cross-site without origin", nullptr, "cross-site", file_page, std::nullopt},
      {"cross-site without origin, web page", nullptr, "cross-site", web_page, std::nullopt},
      // A same-origin request comes from a document of the URL's origin.
      {"same origin", nullptr, "same-origin", file_page, "https://learn.example/"},
      {"same origin, web page", nullptr, "same-origin", web_page, "https://learn.example/"},
      {"same site is not same origin", nullptr, "same-site", file_page, std::nullopt},
      {"no fetch headers", nullptr, nullptr, file_page, std::nullopt},
  };
  // A same-origin request of a URL that has no web origin names no one.
  EXPECT_EQ(RequesterUrl("data:,x", nullptr, "same-origin", web_page), std::nullopt);
  EXPECT_EQ(RequesterUrl("http://127.0.0.1:8000/a?b", nullptr, "same-origin", web_page),
            "http://127.0.0.1:8000/");
  for (const Case& c : cases) {
    EXPECT_EQ(RequesterUrl(url, c.origin, c.site, c.page), c.maker) << c.name;
  }
}

}  // namespace
