/*
 * Checks the fixed name tables in BridgeNames against literal lists: the exact order of each
 * window object's functions, the NaBridge set regardless of order, the message names and their
 * shared prefix, and that no name occurs twice across all five tables. The tables are arrays, so
 * each test first copies them into vectors of strings. EXPECT_EQ then compares them element by
 * element and prints both sides when they differ.
 */
#include "common/util/bridge_names.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Names = std::vector<std::string>;

// Accepts any container with begin and end, so every table becomes the same Names type whatever
// its element type, as long as that type converts to std::string.
template <typename Array>
Names ToNames(const Array& array) {
  return Names(array.begin(), array.end());
}

// Takes its argument by value and returns a sorted copy, so the caller's vector keeps its order.
// Duplicates are kept, so two sorted vectors match only when each name occurs equally often in
// both.
Names Sorted(Names names) {
  std::sort(names.begin(), names.end());
  return names;
}

// Each window object's functions in the order the binder creates them.
TEST(BridgeNamesTest, FunctionsPerObjectInCreationOrder) {
  // clang-format off
  const Names na_bridge = {
      "setCookie",        "getCookie",       "clearCookie",         "getVersion",
      "getMachineID",     "getChannelID",    "getOSVersion",        "checkUpdate",
      "startUpdate",      "cancelUpdate",    "reload",              "setOpenClassCallback",
      "setLogoutCallback", "getConfig",      "openClass",           "logout",
      "downloadHomework", "getHomeworkState", "setNetErrorCallback", "setWinSize",
      "isWindows",        "exitClassRoom",   "switchToDb",          "switchToNA",
      "setJsCallback",    "log",             "openExternal",        "getScreenWidth",
      "getScreenHeight",  "onPageChange",    "cmd",                 "switchLine",
      "enableNaToZm",     "switchToH5Class", "sc"};
  // clang-format on
  // clang-format off
  const Names veltrax = {
      "initCore",          "destroyCore",       "startRoom",
      "stopRoom",          "sendSignalMessage", "registerSignalCommonCallBack",
      "sendAudioData",     "sendVideoData",     "registerAudioDataCallBack",
      "registerVideoDataCallBack", "setCameraCtrl", "setMicphoneCtrl",
      "setSpeakerCtrl",    "registerDeviceCommonCallBack", "setLogLevel",
      "registerCoreCommonCallBack", "registerNetworkCommonCallBack",
      "registerLogCommonCallBack"};
  // clang-format on

  EXPECT_EQ(ToNames(BridgeNames::kNaBridgeFunctions), na_bridge);
  EXPECT_EQ(ToNames(BridgeNames::kVeltraxFunctions), veltrax);
  // The two single-function objects are compared with one-element vectors, so an added or renamed
  // function on either fails here.
  EXPECT_EQ(ToNames(BridgeNames::kDcwNativeInterfaceFunctions), Names{"setDCWContainerReady"});
  EXPECT_EQ(ToNames(BridgeNames::kIpcRendererFunctions), Names{"sendToHost"});
}

// The NaBridge functions as the name table lists them by role: the same set.
TEST(BridgeNamesTest, NaBridgeHoldsEveryListedFunction) {
  // clang-format off
  const Names listed = {
      "getVersion",    "getChannelID",         "getConfig",         "getMachineID",
      "getOSVersion",  "getScreenWidth",       "getScreenHeight",   "isWindows",
      "enableNaToZm",  "setCookie",            "getCookie",         "clearCookie",
      "checkUpdate",   "startUpdate",          "cancelUpdate",      "reload",
      "setOpenClassCallback", "setLogoutCallback", "setNetErrorCallback", "setJsCallback",
      "openClass",     "switchLine",           "logout",            "exitClassRoom",
      "switchToDb",    "switchToNA",           "switchToH5Class",   "downloadHomework",
      "getHomeworkState", "setWinSize",        "log",               "openExternal",
      "onPageChange",  "cmd",                  "sc"};
  // clang-format on
  EXPECT_EQ(Sorted(ToNames(BridgeNames::kNaBridgeFunctions)), Sorted(listed));
}

TEST(BridgeNamesTest, MessagesAreTheListedOnes) {
  // clang-format off
  const Names listed = {
      "msg_update_check",     "msg_update_available", "msg_update_download",
      "msg_update_download_progress", "msg_update_download_result", "msg_update_install",
      "msg_update_exit",      "msg_set_cookie",       "msg_get_cookie",
      "msg_clear_cookie",     "msg_set_win_size",     "msg_log_to_file",
      "msg_on_page_change",   "msg_setStudentId",     "msg_new_tab",
      "msg_on_enter_class",   "msg_crash_flash",      "msg_switch_to_db",
      "msg_enter_na_class",   "msg_popUpUrl",         "msg_showErrPage",
      "msg_openClass",        "msg_set_cloud_config", "msg_reload_config"};
  // clang-format on
  EXPECT_EQ(ToNames(BridgeNames::kMessages), listed);
  // substr(0, 4) on a name shorter than four characters returns the whole name, which differs from
  // "msg_" and fails as well. Streaming the name labels which entry broke.
  for (const auto& name : BridgeNames::kMessages) {
    EXPECT_EQ(name.substr(0, 4), "msg_") << name;
  }
}

// 79 names in all, none twice: a function name alone identifies its function,
// a message name alone its handler.
TEST(BridgeNamesTest, AllSeventyNineNamesAreDistinct) {
  Names all;
  // Appends the five tables in a fixed order; 35 + 18 + 1 + 1 + 24 names give the 79 checked
  // below.
  for (const Names& group :
       {ToNames(BridgeNames::kNaBridgeFunctions), ToNames(BridgeNames::kVeltraxFunctions),
        ToNames(BridgeNames::kDcwNativeInterfaceFunctions),
        ToNames(BridgeNames::kIpcRendererFunctions), ToNames(BridgeNames::kMessages)}) {
    all.insert(all.end(), group.begin(), group.end());
  }
  EXPECT_EQ(all.size(), 79u);
  // A set drops repeats, so its size equals the vector's only when no name occurs twice, whether
  // within one table or across two.
  EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size());
}

}  // namespace
