#ifndef UPDATER_CHANNEL_NAMES_H_
#define UPDATER_CHANNEL_NAMES_H_

#include <string>

namespace helper {

// "wnd_app_" + identity: the client end's window, which the updater end finds.
inline std::string WindowTitleFor(const std::string& identity) { return "wnd_app_" + identity; }

// "Global\event_app_" + identity: the client end's presence marker.
inline std::string EventNameFor(const std::string& identity) {
  return "Global\\event_app_" + identity;
}

}  // namespace helper

#endif  // UPDATER_CHANNEL_NAMES_H_
