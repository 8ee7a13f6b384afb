// NaBridge.cmd: one bridge function that carries eighteen sub-commands.
// Argument 0 names the sub-command (exact, case-sensitive); its own
// arguments follow. A call with too few arguments, without a name or with an
// unknown one does nothing and yields undefined.
#include "subprocess/cmd_commands.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/util/analytics/analytics_facade.h"
#include "common/util/config.h"
#include "common/util/process_messages.h"
#include "common/util/system_info.h"
#include "include/cef_crash_util.h"
#include "include/wrapper/cef_helpers.h"
#include "subprocess/courseware_bridge.h"
#include "subprocess/my_v8_handler.h"
#include "subprocess/renderer_report.h"
#include "subprocess/speaker_volume.h"

namespace {

// The next answer of "makeCoreId"; renderer main thread only.
unsigned int core_id_counter = 0;

// There is no null check here: the caller must pass a non-null value.
std::string Text(const CefRefPtr<CefV8Value>& value) { return value->GetStringValue().ToString(); }

// The own keys of a properties object, each with its value as a string
// (another type gives empty text). A value that is not an object has none.
std::map<std::string, std::string> Properties(const CefRefPtr<CefV8Value>& object) {
  std::map<std::string, std::string> properties;
  std::vector<CefString> keys;
  // A non-object or a failed key read returns the empty map; as a std::map, the result holds each
  // key once and is ordered by key.
  if (!object->IsObject() || !object->GetKeys(keys)) return properties;
  for (const CefString& key : keys) {
    CefRefPtr<CefV8Value> value = object->GetValue(key);
    // A key whose value lookup fails maps to empty text instead of being left out.
    properties[key.ToString()] = value ? Text(value) : std::string();
  }
  return properties;
}

}  // namespace

// Example: the string "  -42px" reads as -42; "99999999999" is clamped to INT_MAX; a double such
// as 3.5 is neither int, uint nor string and gives 0. A uint above INT_MAX goes through
// static_cast and is not clamped like a string.
int CmdArgumentNumber(CefRefPtr<CefV8Value> value) {
  if (!value) return 0;
  if (value->IsInt()) return value->GetIntValue();
  if (value->IsUInt()) return static_cast<int>(value->GetUIntValue());
  if (!value->IsString()) return 0;
  const std::string text = Text(value);
  const long number = std::strtol(text.c_str(), nullptr, 10);
  // Where long is 32 bits, strtol already saturates at the int range, so these checks matter only
  // where long is wider.
  if (number > INT_MAX) return INT_MAX;
  if (number < INT_MIN) return INT_MIN;
  return static_cast<int>(number);
}

// Only the counter is reset; NamedCallbackMap has its own ClearForTesting.
void ResetCmdStateForTesting() { core_id_counter = 0; }

// The sub-commands, by name. Friend of MyV8Handler for sending messages.
struct CmdCommands {
  // `arguments` holds the sub-command's name at 0.
  using Run = bool (*)(MyV8Handler& handler, const CefV8ValueList& arguments,
                       CefRefPtr<CefV8Value>& retval);
  // One table row: onCallCmd runs `run` only when the call has at least `count` arguments, so
  // `run` may index up to count-1 unchecked. The bool it returns is true only where it set retval.
  struct SubCommand {
    size_t count;  // arguments needed in all, the name included
    Run run;
  };

  static const std::unordered_map<std::string, SubCommand>& Table();
  static bool NewTab(MyV8Handler& handler, const CefV8ValueList& arguments);
};

const std::unordered_map<std::string, CmdCommands::SubCommand>& CmdCommands::Table() {
  using Args = const CefV8ValueList&;
  using Answer = CefRefPtr<CefV8Value>&;
  // Built on the first call and never freed, so the table stays usable for the life of the
  // process.
  static const auto* table = new std::unordered_map<std::string, SubCommand>{
      {"crash", {1, [](MyV8Handler&, Args, Answer) { return false; }}},
      {"crash_flash", {1, [](MyV8Handler&, Args, Answer) { return false; }}},
      {"setStudentId",
       {2,
        [](MyV8Handler& handler, Args a, Answer) {
          // The same id goes to three places: the crash key, a message to the browser process, and
          // the report data.
          const std::string id = Text(a[1]);
          CefSetCrashKeyValue("studentId", id);
          handler.SendToBrowser(CreateSetStudentIdMessage(id));
          SetReportStudentId(id);
          return false;
        }}},
      {"setRoomId",
       {2,
        [](MyV8Handler&, Args a, Answer) {
          SetReportRoomId(Text(a[1]));
          return false;
        }}},
      {"setClassId",
       {2,
        [](MyV8Handler&, Args a, Answer) {
          // Reads its argument through getStringFromCefValue, not Text as the other setters do.
          SetReportClassId(MyV8Handler::getStringFromCefValue(a[1]).ToString());
          return false;
        }}},
      {"setCallback",
       {3,
        [](MyV8Handler&, Args a, Answer) {
          const std::string name = Text(a[1]);
          // Stores the V8 value itself and replaces any earlier value of that name; only the name
          // is reported.
          NamedCallbackMap::Instance().Set(name, a[2]);
          RendererReport("bridge_setCallback", name);
          return false;
        }}},
      {"openDynamicSlide",
       {4,
        [](MyV8Handler& handler, Args a, Answer) {
          CoursewareOpenDynamicSlide(handler.browser(), Text(a[1]), Text(a[2]), Text(a[3]));
          return false;
        }}},
      {"statusSet",
       {2,
        [](MyV8Handler& handler, Args a, Answer) {
          CoursewareStatusSet(handler.browser(), Text(a[1]));
          return false;
        }}},
      {"retrieveStatus",
       {2,
        [](MyV8Handler& handler, Args a, Answer) {
          CoursewareRetrieveStatus(handler.browser(), Text(a[1]));
          return false;
        }}},
      {"broadcastEvent",
       {2,
        [](MyV8Handler& handler, Args a, Answer) {
          CoursewareBroadcastEvent(handler.browser(), Text(a[1]));
          return false;
        }}},
      {"cancelMute",
       {1,
        [](MyV8Handler&, Args, Answer) {
          StartCancelMute();
          return false;
        }}},
      {"makeCoreId",
       {1,
        [](MyV8Handler&, Args, Answer retval) {
          // Post-increment: the first call answers 0, the next 1, and so on; the unsigned counter
          // is cast to int for the answer.
          retval = CefV8Value::CreateInt(static_cast<int>(core_id_counter++));
          return true;
        }}},
      {"flash2na",
       {1,
        [](MyV8Handler&, Args, Answer retval) {
          LoadConfig(false);
          retval = CefV8Value::CreateBool(Config::IsFlash2Na());
          return true;
        }}},
      {"enterNaClass",
       {3,
        [](MyV8Handler& handler, Args a, Answer) {
          // Both numbers go through CmdArgumentNumber, so "12" and 12 give the same 12; the
          // renderer's own process id is added as the third value.
          handler.SendToBrowser(CreateEnterNaClassMessage(
              CmdArgumentNumber(a[1]), CmdArgumentNumber(a[2]), static_cast<int>(getpid())));
          return false;
        }}},
      {"makeGUID",
       {1,
        [](MyV8Handler&, Args, Answer retval) {
          retval = CefV8Value::CreateString(NewGuidString());
          return true;
        }}},
      {"homeUrl",
       {1,
        [](MyV8Handler&, Args, Answer retval) {
          retval = CefV8Value::CreateString(GetStartUrl());
          return true;
        }}},
      // "newTab" reports a missing URL itself, so it takes any count.
      {"newTab", {1, [](MyV8Handler& handler, Args a, Answer) { return NewTab(handler, a); }}},
      {"scEvent",
       {3,
        [](MyV8Handler&, Args a, Answer) {
          // The second argument's own keys become string properties; a non-object gives an event
          // with no properties.
          TrackEventWithProperties(Text(a[1]), Properties(a[2]));
          return false;
        }}},
  };
  return *table;
}

bool CmdCommands::NewTab(MyV8Handler& handler, const CefV8ValueList& arguments) {
  if (arguments.size() < 2) {
    RendererReport("newTab_fail", "no url");
    return false;
  }
  // The URL text is sent as given; its form is not checked here.
  const std::string url = Text(arguments[1]);
  RendererReport("bridge_new_tab", url);
  handler.SendToBrowser(CreateNewTabMessage(url));
  return false;
}

bool MyV8Handler::onCallCmd(const CefString&, CefRefPtr<CefV8Value>,
                            const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
                            CefString&) {
  CEF_REQUIRE_RENDERER_THREAD();
  if (arguments.empty()) return false;
  const auto& table = CmdCommands::Table();
  auto it = table.find(Text(arguments[0]));
  // A found row with too few arguments returns false, so retval stays unset and the call yields
  // undefined.
  if (it == table.end() || arguments.size() < it->second.count) return false;
  return it->second.run(*this, arguments, retval);
}
