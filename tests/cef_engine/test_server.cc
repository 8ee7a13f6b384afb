/*
 * Builds the loopback HTTP server the engine tests load their pages from. The constructor
 * registers one fixed HTML page per path; each page's script reports what it sees through
 * engineTest.report. It also adds endpoints that set cookies, endpoints that count the requests
 * reaching them in two atomic counters, and a path whose answer should never be seen. The test
 * thread reads those counters while the server's thread increments them. Every route is registered
 * before Start is called.
 */
#include "tests/cef_engine/test_server.h"

namespace {

// Calls add, reverse on an ArrayBuffer, keep and send, whose callback's argument is reported as
// "reply=...". The iframe loads /frame.html, whose own "frame-add" report shows whether the
// subframe also gets engineTest.
constexpr char kMainPage[] = R"(<html><body><script>
engineTest.report("add=" + engineTest.add(2, 3));
var out = new Uint8Array(engineTest.reverse(new Uint8Array([1, 2, 3]).buffer));
engineTest.report("reverse=" + Array.prototype.join.call(out, ","));
engineTest.keep({});
engineTest.send(function(summary) { engineTest.report("reply=" + summary); });
</script><iframe src="/frame.html"></iframe></body></html>)";

constexpr char kFramePage[] = R"(<html><body><script>
engineTest.report("frame-add=" + engineTest.add(1, 1));
</script></body></html>)";

constexpr char kSecondPage[] = R"(<html><body><script>
engineTest.report("second-loaded");
</script></body></html>)";

// The two throws sit in separate script elements. An uncaught error ends only its own script, so
// both the throw inside the send callback and the top-level one are reached.
constexpr char kThrowPage[] = R"(<html><body><script>
engineTest.send(function() { throw new Error("thrown by the page"); });
</script><script>
throw new Error("left uncaught");
</script></body></html>)";

// Each answer is reported as "tag=status header body", with "-" when X-Engine is absent and a byte
// count in place of bodies over 1000 characters. onerror reports "tag=error". The server registers
// no route for the long, handled-limit and handled-over paths, so only httplib's own not-found
// answer can come from here.
constexpr char kXhrPage[] = R"(<html><body><script>
function get(path, tag) {
  var x = new XMLHttpRequest();
  x.onload = function() {
    var text = x.responseText;
    engineTest.report(tag + "=" + x.status + " " + (x.getResponseHeader("X-Engine") || "-") +
                      " " + (text.length > 1000 ? text.length + " bytes" : text));
  };
  x.onerror = function() { engineTest.report(tag + "=error"); };
  x.open("GET", path);
  x.send();
}
get("/intercept/handled", "xhr-handled");
get("/intercept/pass", "xhr-pass");
// A page picks its own URLs: a huge one must not break the renderer's match.
get("/intercept/long?" + "a".repeat(100000), "xhr-long");
get("/intercept/handled-limit", "xhr-limit");
get("/intercept/handled-over", "xhr-over");
</script></body></html>)";

// Fetches each URL of the JSON object in its fragment and reports the answer.
constexpr char kFetchEachPage[] = R"(<html><body><script>
var urls = JSON.parse(decodeURIComponent(location.hash.substring(1)));
Object.keys(urls).forEach(function(tag) {
  fetch(urls[tag]).then(function(r) { return r.text(); })
      .then(function(t) { engineTest.report(tag + "=" + t); },
            function() { engineTest.report(tag + "=error"); });
});
</script></body></html>)";

// Runs the rows of the JSON array in its fragment one after the other, each
// [tag, url, method, body] (body "blob": a Blob; "": none), and reports each
// answer, then "rows-done".
constexpr char kRowsPage[] = R"(<html><body><script>
var rows = JSON.parse(decodeURIComponent(location.hash.substring(1)));
(async function() {
  for (var i = 0; i < rows.length; ++i) {
    var row = rows[i];
    var init = {method: row[2]};
    if (row[3] === "blob") init.body = new Blob(["blob-body"]);
    var answer = await fetch(row[1], init).then(function(r) { return r.text(); },
                                                function() { return "error"; });
    engineTest.report(row[0] + "=" + answer);
  }
  engineTest.report("rows-done");
})();
</script></body></html>)";

// Opens two new views, a target=_blank link click and window.open. Both go to /second.html, and
// their distinct queries (?tab, ?popup) let the two loads be told apart.
constexpr char kPopupPage[] = R"(<html><head><title>Popup opener</title></head><body>
<a id="tab" href="/second.html?tab" target="_blank">tab</a><script>
document.getElementById("tab").click();
window.open("/second.html?popup", "", "width=300,height=200");
engineTest.report("ua=" + navigator.userAgent);
</script></body></html>)";

// Reports, then keeps its web process busy for good.
constexpr char kSpinPage[] = R"(<html><body><script>
engineTest.report("spinning");
setTimeout(function() { for (;;) {} }, 0);
</script></body></html>)";

// Shows document.cookie as the page sees it, for example after /setcookie.html set its cookies on
// the same origin.
constexpr char kReadCookiePage[] = R"(<html><body><script>
engineTest.report("cookie=" + document.cookie);
</script></body></html>)";

}  // namespace

TestServer::TestServer() {
  httplib::Server& server = server_.server();
  // body is a pointer to one of the constexpr arrays above, which have static storage, so the
  // handlers may keep using it after the constructor returns.
  auto page = [&server](const char* path, const char* body) {
    server.Get(path, [body](const httplib::Request&, httplib::Response& res) {
      res.set_content(body, "text/html");
    });
  };
  page("/main.html", kMainPage);
  page("/frame.html", kFramePage);
  page("/second.html", kSecondPage);
  page("/throw.html", kThrowPage);
  page("/xhr.html", kXhrPage);
  page("/fetch-each.html", kFetchEachPage);
  page("/rows.html", kRowsPage);
  page("/readcookie.html", kReadCookiePage);
  page("/popup.html", kPopupPage);
  page("/spin.html", kSpinPage);
  // Serves the same body as /second.html, so a load of this path that gets through reports
  // "second-loaded" just as the second page does.
  page("/blocked.html", kSecondPage);
  server.Get("/setcookie.html", [](const httplib::Request&, httplib::Response& res) {
    // httplib keeps response headers in a multimap, so both set_header calls with the name
    // Set-Cookie are sent as two separate cookies.
    res.set_header("Set-Cookie", "engine=persisted; Max-Age=3600; Path=/");
    // No expiry: a session cookie, kept across restarts only when the
    // storage path asks for it.
    res.set_header("Set-Cookie", "engine_session=kept; Path=/");
    res.set_content("<html><body>set</body></html>", "text/html");
  });
  // One handler serves both GET and POST, so pass_requests_ counts either method.
  const auto pass = [this](const httplib::Request&, httplib::Response& res) {
    ++pass_requests_;
    // Readable by a page that asks the private scheme for it directly.
    res.set_header("Access-Control-Allow-Origin", "*");
    // The XHR page reports this header, which shows whether an answer came from this server.
    res.set_header("X-Engine", "server");
    res.set_content("server-pass", "text/plain");
  };
  server.Get("/intercept/pass", pass);
  server.Post("/intercept/pass", pass);
  server.Get("/outside", [this](const httplib::Request&, httplib::Response& res) {
    ++outside_requests_;
    res.set_header("Access-Control-Allow-Origin", "*");
    res.set_content("outside-answer", "text/plain");
  });
  // Requests to this path are expected to be answered before they reach the server. Seeing this
  // body in a report means one got through.
  server.Get("/intercept/handled", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("server-should-not-answer", "text/plain");
  });
  // Called only after every route is in place.
  server_.Start();
}
