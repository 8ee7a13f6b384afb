/*
 * Maps app types and log levels to and from their names by position in fixed name tables.
 */
#include "updater/protocol.h"

namespace helper {
namespace {

const char* const kAppNames[] = {"client", "updater", "client_async"};
const char* const kLevelNames[] = {"verbose", "info", "warning", "error"};

template <size_t N>
int IndexOf(const char* const (&names)[N], const std::string& name, int fallback) {
  // The match is exact and linear. An unknown name yields the caller's fallback, kAppClient or
  // kLogError.
  for (size_t i = 0; i < N; ++i) {
    if (name == names[i]) return static_cast<int>(i);
  }
  return fallback;
}

}  // namespace

const char kUpdaterProgramFile[] = "ZumovaUpdate";
const char kLibraryFile[] = "libRenovix.so";

int AppTypeFromName(const std::string& name) { return IndexOf(kAppNames, name, kAppClient); }

// The bounds equal the table sizes, so any other index yields an empty string.
const char* AppTypeName(int type) { return type >= 0 && type < 3 ? kAppNames[type] : ""; }

int LogLevelFromName(const std::string& name) { return IndexOf(kLevelNames, name, kLogError); }

const char* LogLevelName(int level) { return level >= 0 && level < 4 ? kLevelNames[level] : ""; }

}  // namespace helper
