#include "libcef/crash/crash_fields.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>

#include <json/json.h>

#include "platform/write_all.h"

namespace cef_crash {
namespace {

// Texts are never changed once published: each change fills the next slot.
// A crash that read a slot's address can still be writing it out while
// later changes go on, so a slot is reused only after this many more.
constexpr size_t kSlots = 8;

struct State {
  std::mutex lock;
  Fields fixed;
  Fields keys;
  std::string slots[kSlots];
  size_t next = 0;
  std::atomic<const std::string*> current{nullptr};
};

State& GetState() {
  static State* state = new State();
  return *state;
}

// Under the state's lock.
void Publish(State& state) {
  Json::Value object(Json::objectValue);
  for (const auto& [name, value] : state.keys) object[name] = value;
  for (const auto& [name, value] : state.fixed) object[name] = value;
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  std::string& slot = state.slots[state.next];
  state.next = (state.next + 1) % kSlots;
  slot = Json::writeString(builder, object);
  state.current.store(&slot, std::memory_order_release);
}

}  // namespace

void SetFixedFields(const std::string& product, const std::string& version,
                    const std::string& process_type) {
  State& state = GetState();
  std::lock_guard<std::mutex> hold(state.lock);
  state.fixed = {{"prod", product}, {"ver", version}, {"ptype", process_type}};
  Publish(state);
}

void SetKeyFields(const Fields& keys) {
  State& state = GetState();
  std::lock_guard<std::mutex> hold(state.lock);
  state.keys = keys;
  Publish(state);
}

std::string CurrentFieldsText() {
  const std::string* text = GetState().current.load(std::memory_order_acquire);
  return text ? *text : std::string("{}");
}

bool WriteFieldsFile(const char* temp_path, const char* path) {
  // Not platform::ReplaceFileDurably: that allocates, and this runs in a signal handler.
  const std::string* text = GetState().current.load(std::memory_order_acquire);
  // A new file of its own: whatever stood at the name (a leftover, a link, a
  // FIFO) is removed, never written through nor waited on; O_EXCL refuses
  // anything put there again in between.
  ::unlink(temp_path);
  const int fd = ::open(temp_path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool written =
      text ? platform::WriteAll(fd, text->data(), text->size()) : platform::WriteAll(fd, "{}", 2);
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    ::unlink(temp_path);
    return false;
  }
  return ::rename(temp_path, path) == 0;
}

Fields ParseFieldsText(const std::string& text) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  Fields fields;
  if (!reader->parse(text.data(), text.data() + text.size(), &root, nullptr) || !root.isObject()) {
    return fields;
  }
  for (const std::string& name : root.getMemberNames()) {
    if (root[name].isString()) fields[name] = root[name].asString();
  }
  return fields;
}

}  // namespace cef_crash
