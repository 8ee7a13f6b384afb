/*
 * Keeps the process's crash keys in one map behind a mutex, copies the whole map into the crash
 * fields on each change, and lets other code read one key or a copy of them all.
 */
#include "include/cef_crash_util.h"

#include <mutex>

#include "include/base/cef_logging.h"
#include "libcef/crash/crash_fields.h"

namespace {

std::mutex& KeysLock() {
  static std::mutex lock;
  return lock;
}

std::map<std::string, std::string>& Keys() {
  // Allocated and never freed, so it stays usable even while static objects are being destroyed.
  static auto* keys = new std::map<std::string, std::string>();
  return *keys;
}

// Cuts UTF-8 text to at most `size` bytes without splitting a character.
std::string Truncate(std::string text, size_t size) {
  if (text.size() <= size) return text;
  // Backs up over UTF-8 continuation bytes from the cut point, so the character that would be
  // split is dropped whole: cutting "aé" (61 C3 A9) to 2 bytes leaves "a".
  size_t end = size;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

}  // namespace

void CefSetCrashKeyValue(const CefString& key, const CefString& value) {
  const std::string name = key.ToString();
  if (name.empty()) return;
  const std::string text = Truncate(value.ToString(), cef_crash_util::kMaxValueSize);
  {
    std::lock_guard<std::mutex> hold(KeysLock());
    // An empty value removes the key instead of storing it.
    if (text.empty())
      Keys().erase(name);
    else
      Keys()[name] = text;
    // Publishing under the lock keeps two setters from handing their maps to the crash fields out
    // of order.
    cef_crash::SetKeyFields(Keys());
  }
  if (text.empty())
    LOG(INFO) << "Crash key " << name << " cleared";
  else
    LOG(INFO) << "Crash key " << name << "=" << text;
}

namespace cef_crash_util {

std::string GetCrashKeyValue(const std::string& key) {
  std::lock_guard<std::mutex> hold(KeysLock());
  auto it = Keys().find(key);
  return it == Keys().end() ? std::string() : it->second;
}

std::map<std::string, std::string> GetCrashKeys() {
  std::lock_guard<std::mutex> hold(KeysLock());
  return Keys();
}

}  // namespace cef_crash_util
