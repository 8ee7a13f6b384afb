#include <map>
#include <string>
#include <vector>

#include "common/util/bridge_names.h"
#include "common/util/config.h"
#include "common/util/frame_trust.h"
#include "common/util/machine_id.h"
#include "common/util/system_info.h"
#include "subprocess/tests/bridge/bridge_test_fixture.h"

namespace {

using BindingTest = BridgeTest;

template <size_t N>
std::string Joined(const std::array<std::string_view, N>& names) {
  std::string out;
  for (std::string_view name : names) out += (out.empty() ? "" : ",") + std::string(name);
  return out;
}

TEST_F(BindingTest, ObjectsAndFunctionsAppearInCreationOrder) {
  EXPECT_EQ(Answer("Object.keys(this).join()"),
            "string:NaBridge,Veltrax,dcwNativeInterface,ipcRenderer");
  EXPECT_EQ(Answer("Object.keys(NaBridge).join()"),
            "string:" + Joined(BridgeNames::kNaBridgeFunctions));
  EXPECT_EQ(Answer("Object.keys(Veltrax).join()"),
            "string:" + Joined(BridgeNames::kVeltraxFunctions));
  EXPECT_EQ(Answer("Object.keys(dcwNativeInterface).join()"), "string:setDCWContainerReady");
  EXPECT_EQ(Answer("Object.keys(ipcRenderer).join()"), "string:sendToHost");
}

TEST_F(BindingTest, OnlyTrustedFramesGetTheClientObjects) {
  WriteFile(temp_dir_ + "/render/web/sub/page.html", "x");
  WriteFile(temp_dir_ + "/elsewhere.html", "x");
  struct Case {
    std::string url;
    bool trusted;
  };
  const Case cases[] = {
      {"https://school.example/app/index.html", true},  // webviewSrc origin
      {"https://school.example:443/other", true},  // same origin, default port
      {"https://SCHOOL.example/x", true},  // host case
      {"http://school.example/app/", true},  // cookie domain, other scheme
      {"https://live.school.example/room", true},  // under the cookie domain
      {"https://evilschool.example/", false},  // not on a dot boundary
      {"https://school.example.evil.test/", false},  // domain as a prefix
      {"https://school.example:8443/", true},  // cookie domain: any port
      {"file://" + temp_dir_ + "/render/web/index.html", true},
      {"file://" + temp_dir_ + "/render/web/sub/page.html", true},
      {"file://" + temp_dir_ + "/render/web/../../elsewhere.html", false},
      {"file://" + temp_dir_ + "/elsewhere.html", false},
      {"file://" + temp_dir_ + "/render/web/missing.html", false},
      // The query and the fragment name no part of the file.
      {"file://" + temp_dir_ + "/render/web/index.html#/class", true},
      {"file://" + temp_dir_ + "/render/web/index.html?lesson=1&x=/..#/class?a#b", true},
      {"file://" + temp_dir_ + "/render/web/index.html%3Fx=1", false},
      {"file://" + temp_dir_ + "/render/web/../../elsewhere.html?x#/a", false},
      {"file://" + temp_dir_ + "/render/web/missing.html#/index.html", false},
      {"https://courseware.test/dcw/app/container", false},
      {"data:text/html,<p>x</p>", false},
      {"about:blank", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    CefRefPtr<cef_testing::FakeFrame> frame = browser_->AddFrame("f", c.url);
    CefRefPtr<CefV8Context> context = CreateContext(frame);
    const std::string expected = c.trusted ? "object" : "undefined";
    EXPECT_EQ(Answer("[typeof NaBridge, typeof Veltrax, typeof dcwNativeInterface, "
                     "typeof ipcRenderer].join()",
                     context),
              "string:" + expected + "," + expected + "," + expected + "," + expected);
  }
}

// A sandboxed document (an opaque origin) gets nothing, whatever its URL;
// the same document with an origin of its own keeps what its URL gives it.
TEST_F(BindingTest, ASandboxedDocumentGetsNothingWhateverItsUrl) {
  const std::string all = "object,object,object,object";
  const std::string none = "undefined,undefined,undefined,undefined";
  struct Case {
    std::string url;
    std::string origin;  // as the engine gave it
    std::string objects;
  };
  const Case cases[] = {
      {kMainUrl, "https://school.example", all},
      {kMainUrl, "null", none},
      {"https://live.school.example/room", "null", none},
      {"file://" + temp_dir_ + "/render/web/index.html", "file://", all},
      {"file://" + temp_dir_ + "/render/web/index.html", "null", none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url + " @ " + c.origin);
    CefRefPtr<cef_testing::FakeFrame> frame = browser_->AddFrame("f", c.url);
    frame->set_security_origin(c.origin);
    EXPECT_EQ(Answer("[typeof NaBridge, typeof Veltrax, typeof dcwNativeInterface, "
                     "typeof ipcRenderer].join()",
                     CreateContext(frame)),
              "string:" + c.objects);
  }
}

// The courseware objects reach the container at its exact origin inside the
// school's pages, and the frames inside it that have its origin; a copy of
// the container anywhere else, a sandboxed frame and a frame of any other
// origin find nothing.
TEST_F(BindingTest, CoursewareObjectsReachOnlyTheSchoolsContainerAndItsOwnOriginInsideIt) {
  const std::string container = "https://dcw.zumova.com/dcw/app/container?id=1";
  const std::string none = "undefined,undefined,undefined,undefined";
  const std::string courseware = "object,undefined,object,object";  // NaBridge: "sc" only
  const std::string inside = "undefined,undefined,object,object";
  struct Step {
    std::string url;
    bool sandboxed = false;  // an opaque origin
  };
  const Step sandboxed_container{container, true};
  struct Case {
    std::vector<Step> chain;  // the frames under the class page, outermost first
    std::string objects;  // NaBridge, Veltrax, dcwNativeInterface, ipcRenderer
  };
  const Case cases[] = {
      {{{container}}, courseware},
      {{{"https://live.school.example/room"}, {container}}, courseware},
      {{{container}, {"https://dcw.zumova.com/dcw/app/slide/3"}}, inside},
      {{{container}, {"https://DCW.zumova.com:443/slide"}}, inside},
      // Its own page under a frame of another origin is still inside it.
      {{{container}, {"https://cdn.other.test/x"}, {"https://dcw.zumova.com/deep"}}, inside},
      {{{container}, {"http://127.0.0.2/stranger"}}, none},
      {{{container}, {"https://dcw.zumova.com:8443/slide"}}, none},  // another port
      {{{container}, {"http://dcw.zumova.com/slide"}}, none},  // another scheme
      {{{container}, {"https://evil.test/?dcw.zumova.com/dcw/app/container"}}, none},
      {{{container}, {"about:blank"}}, none},
      // The container's path at another origin.
      {{{"http://dcw.zumova.com/dcw/app/container"}}, none},
      {{{"https://dcw.zumova.com:8443/dcw/app/container"}}, none},
      // A copy of the container under a frame that is not the school's.
      {{{"http://127.0.0.2/x"}, {container}}, none},
      {{{"http://127.0.0.2/x"}, {container}, {"https://dcw.zumova.com/slide"}}, none},
      {{{"https://school.example/app/", true}, {container}}, none},
      // Sandboxed documents count for nothing.
      {{sandboxed_container}, none},
      {{sandboxed_container, {"https://dcw.zumova.com/slide"}}, none},
      {{{container}, {"https://dcw.zumova.com/slide", true}}, none},
      // The container's origin outside the container.
      {{{"https://dcw.zumova.com/dcw/app/other"}}, none},
      {{{"http://127.0.0.2/x"}, {"https://dcw.zumova.com/slide"}}, none},
      {{{"https://dcw.zumova.com/page"}, {"https://dcw.zumova.com/slide"}}, none},
      {{{"http://127.0.0.2/x"}}, none},
  };
  for (const Case& c : cases) {
    CefRefPtr<cef_testing::FakeFrame> frame = browser_->main_frame();
    std::string trace;
    for (const Step& step : c.chain) {
      frame = browser_->AddFrame("f", step.url, frame);
      if (step.sandboxed) frame->set_security_origin("null");
      trace += std::string(" > ") + (step.sandboxed ? "sandboxed " : "") + step.url;
    }
    SCOPED_TRACE(trace);
    CefRefPtr<CefV8Context> context = CreateContext(frame);
    EXPECT_EQ(Answer("[typeof NaBridge, typeof Veltrax, typeof dcwNativeInterface, "
                     "typeof ipcRenderer].join()",
                     context),
              "string:" + c.objects);
  }
}

// A browser of its own (a popup) counts as the school's page only when its
// main frame is one: the container as that main frame, or inside a
// stranger's popup, finds nothing.
TEST_F(BindingTest, TheContainerCountsOnlyUnderTheSchoolsMainFrame) {
  const std::string container = "https://dcw.zumova.com/dcw/app/container?id=2";
  const std::string objects =
      "[typeof NaBridge, typeof Veltrax, typeof dcwNativeInterface, typeof ipcRenderer].join()";
  struct Case {
    const char* main_url;
    bool inner_container;  // the container under the main frame, else as it
    const char* objects;
  };
  const Case cases[] = {
      {"https://dcw.zumova.com/dcw/app/container?id=2", false,
       "undefined,undefined,undefined,undefined"},
      {"http://127.0.0.2/popup", true, "undefined,undefined,undefined,undefined"},
      {"https://school.example/app/popup", true, "object,undefined,object,object"},
  };
  int id = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.main_url);
    CefRefPtr<cef_testing::FakeBrowser> popup = new cef_testing::FakeBrowser(
        ++id, cef_testing::FakeBrowser::Side::kRendererProcess, c.main_url);
    popup->set_popup(true);
    CefRefPtr<cef_testing::FakeFrame> frame = popup->main_frame();
    if (c.inner_container) {
      CreateContext(frame);
      frame = popup->AddFrame("dcw", container, frame);
    }
    EXPECT_EQ(Answer(objects, CreateContext(frame)), std::string("string:") + c.objects);
    EXPECT_EQ(client::CoursewareFrameOf(popup.get()).get(),
              std::string(c.objects).rfind("object", 0) == 0 ? frame.get() : nullptr);
    EXPECT_FALSE(client::CoursewareFrameOf(browser_.get()));
  }
}

TEST_F(BindingTest, AStartUrlOfItsOwnIsTrustedByOrigin) {
  WriteFile(temp_dir_ + "/config.json",
            R"({"url": "https://start.example:8080/home", "webviewSrc": ""})");
  Config::Reload();
  EXPECT_EQ(Answer("typeof NaBridge",
                   CreateContext(browser_->AddFrame("a", "https://start.example:8080/x"))),
            "string:object");
  EXPECT_EQ(
      Answer("typeof NaBridge", CreateContext(browser_->AddFrame("b", "https://start.example/x"))),
      "string:undefined");
  // "debug" starts at the local development server.
  WriteFile(temp_dir_ + "/config.json", R"({"url": "debug"})");
  Config::Reload();
  EXPECT_EQ(
      Answer("typeof NaBridge", CreateContext(browser_->AddFrame("c", "http://127.0.0.1:9090/p"))),
      "string:object");
}

TEST_F(BindingTest, CallsRouteByTheFunctionsOwnName) {
  Run("var kept = NaBridge.log; var holder = {other: NaBridge.onPageChange};"
      "kept('line'); holder.other('home'); NaBridge.getVersion.call(null);");
  EXPECT_EQ(TakeMessages(), (std::vector<std::string>{R"(msg_log_to_file ["line"])",
                                                      R"(msg_on_page_change ["home"])"}));
  EXPECT_EQ(Answer("(0, NaBridge.getVersion)()"), "string:3.4.5.6");
}

TEST_F(BindingTest, NamesWithoutAFunctionAnswerUndefinedWithADebugLine) {
  CefRefPtr<MyV8Handler> handler = core_->current_handler();
  CefRefPtr<CefV8Value> retval;
  CefString exception;
  for (const char* name : {"nope", "GetVersion", "getVersion ", ""}) {
    EXPECT_FALSE(handler->Execute(name, nullptr, {}, retval, exception));
    EXPECT_FALSE(retval);
    EXPECT_TRUE(exception.empty());
    EXPECT_EQ(TakeDebugLines(),
              std::vector<std::string>{std::string("zcef Function does not exist. ") + name});
  }
}

TEST_F(BindingTest, EveryFunctionAnswersMissingAndMistypedArgumentsAsItsRuleSays) {
  // No arguments, then values of every wrong type in every position.
  const std::string no_arguments = "";
  const std::string argument_lists[] = {
      no_arguments, "null", "undefined, undefined, undefined, undefined, undefined",
      "{}, [], 1.5, NaN, Symbol('s')", "function() { throw new Error('x'); }, 7, 'x', true, -1"};
  // The functions that answer at once, whatever they are handed; every other
  // function answers undefined, and none throws into the page.
  const std::map<std::string, std::string> answers = {
      {"NaBridge.getVersion", "string:3.4.5.6"},
      {"NaBridge.getMachineID", "string:" + GetMachineId()},
      {"NaBridge.getChannelID", "string:channel-9"},
      {"NaBridge.getOSVersion", "string:" + GetOsVersion()},
      {"NaBridge.getConfig", R"(string:{"version": "3.4.5.6"})"},
      {"NaBridge.isWindows", "boolean:true"},
      {"NaBridge.getScreenWidth", "number:" + std::to_string(GetWorkAreaWidth())},
      {"NaBridge.getScreenHeight", "number:" + std::to_string(GetWorkAreaHeight())},
      {"NaBridge.enableNaToZm", "boolean:true"},
  };
  std::vector<std::string> all;
  for (auto n : BridgeNames::kNaBridgeFunctions) all.emplace_back("NaBridge." + std::string(n));
  for (auto n : BridgeNames::kVeltraxFunctions) all.emplace_back("Veltrax." + std::string(n));
  all.emplace_back("dcwNativeInterface.setDCWContainerReady");
  all.emplace_back("ipcRenderer.sendToHost");
  for (const std::string& function : all) {
    for (const std::string& arguments : argument_lists) {
      SCOPED_TRACE(function + "(" + arguments + ")");
      std::string expected = "undefined:undefined";
      if (answers.count(function)) expected = answers.at(function);
      // A first argument that is not a string names no homework.
      if (function == "NaBridge.getHomeworkState" && arguments != no_arguments)
        expected = "string:";
      CefRefPtr<CefV8Value> result =
          Run("try { var r = " + function + "(" + arguments +
              "); typeof r + ':' + String(r) } catch (e) { 'threw ' + e }");
      ASSERT_TRUE(result);
      EXPECT_EQ(result->GetStringValue().ToString(), expected);
    }
  }
}

TEST_F(BindingTest, APageThatReplacesTheBridgeKeepsWhatItHeld) {
  Run("var keep = NaBridge.getChannelID; this.NaBridge = 5; delete this.Veltrax;");
  EXPECT_EQ(Answer("keep()"), "string:channel-9");
  EXPECT_EQ(Answer("typeof NaBridge + typeof Veltrax"), "string:numberundefined");
  // A new context of the frame (a reload) has it again.
  CefRefPtr<CefV8Context> reloaded = CreateContext(browser_->main_frame());
  EXPECT_EQ(Answer("typeof NaBridge.getVersion", reloaded), "string:function");
}

TEST_F(BindingTest, ReloadReloadsTheHandlersBrowser) {
  Run("NaBridge.reload(); NaBridge.reload(1)");
  EXPECT_EQ(browser_->reload_count(), 2);
}

}  // namespace

TEST(CoursewareContainerUrl, OnlyTheContainerPathAtTheConfiguredOriginCounts) {
  struct Case {
    const char* url;
    const char* setting;
    bool container;
  } cases[] = {
      {"https://dcw.example/dcw/app/container?id=1", "dcw.example", true},
      {"https://DCW.example:443/dcw/app/container/index.html", "dcw.example", true},
      {"http://dcw.example/dcw/app/container", "dcw.example", false},  // https by default
      {"https://dcw.example:8443/dcw/app/container", "dcw.example", false},
      {"https://dcw.example:8443/dcw/app/container", "dcw.example:8443", true},
      {"https://dcw.example/dcw/app/container", "dcw.example:8443", false},
      {"http://dcw.example:8080/dcw/app/container", "http://dcw.example:8080", true},
      {"http://dcw.example/dcw/app/container", "http://dcw.example:8080", false},
      {"https://evil.test/?next=dcw.example/dcw/app/container", "dcw.example", false},
      {"https://dcw.example.evil.test/dcw/app/container", "dcw.example", false},
      {"https://dcw.example/other/dcw/app/container", "dcw.example", false},
      {"file:///dcw.example/dcw/app/container", "dcw.example", false},
      {"not a url", "dcw.example", false},
      {"", "dcw.example", false},
      {"https://dcw.example/dcw/app/container", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsCoursewareContainerUrl(c.url, c.setting), c.container)
        << c.url << " @ " << c.setting;
  }
}
