// A host program of the metrics library, as an outside program would drive it:
// the library is loaded at run time, the facade's exported functions and the
// entrance's export are looked up by name, the room logic is reached through
// the entrance's virtual operations.
//
//   metrion_host <path of libMetrion.so>
//
// The service hosts come from the environment. The host starts the library,
// enters a classroom's samples, frames and events, then waits for a line on
// standard input before it stops, unloads the library and reports the thread
// count of the process before the library was loaded and after it was
// unloaded ("threads <before> <after>"), then the peak of its resident memory
// ("memory peak <kB>"). The host's log lines go to standard output as
// "log <level> <tag>: <message>".

#include <dirent.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "metrics/metrion.h"
#include "metrics/metrion_entrance.h"

namespace {

class HostLog : public qoe::MetrionLog {
 public:
  void logError(const std::string& tag, const std::string& message) override {
    print("error", tag, message);
  }
  void logInfo(const std::string& tag, const std::string& message) override {
    print("info", tag, message);
  }

 private:
  void print(const char* level, const std::string& tag, const std::string& message) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::cout << "log " << level << " " << tag << ": " << message << std::endl;
  }
  std::mutex mutex_;
};

int threadCount() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] != '.') ++count;
    }
    closedir(dir);
  }
  return count;
}

// The most resident memory the process ever held, in kB (0 when unknown).
long peakResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

// The facade's member functions, looked up by their exported names and called
// with the facade as the first argument.
struct Facade {
  Metrion* self = nullptr;
  void (*init)(Metrion*, const QoEConfig*) = nullptr;
  void (*setLog)(Metrion*, std::weak_ptr<qoe::MetrionLog>) = nullptr;
  void (*start)(Metrion*) = nullptr;
  void (*stop)(Metrion*) = nullptr;
  void (*enterInt)(Metrion*, const char*, int32_t) = nullptr;
  void (*enterString)(Metrion*, const char*, const char*) = nullptr;
  void (*enterEvent)(Metrion*, const char*, int32_t, const char*, const char*) = nullptr;
};

template <typename T>
bool lookUp(void* library, const char* name, T& target) {
  target = reinterpret_cast<T>(dlsym(library, name));
  if (!target) std::cerr << "missing export " << name << std::endl;
  return target != nullptr;
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: metrion_host <libMetrion.so>" << std::endl;
    return 2;
  }
  const int threadsBefore = threadCount();
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::cerr << dlerror() << std::endl;
    return 1;
  }
  Facade facade;
  Metrion* (*createMetrion)() = nullptr;
  qoe::MetrionEntrance* (*createMetrionEntrance)(const QoEConfig*) = nullptr;
  bool ok = lookUp(library, "createMetrion", createMetrion) &&
            lookUp(library, "createMetrionEntrance", createMetrionEntrance) &&
            lookUp(library, "_ZN7Metrion4initEPK9QoEConfig", facade.init) &&
            lookUp(library, "_ZN7Metrion6setLogESt8weak_ptrIN3qoe10MetrionLogEE", facade.setLog) &&
            lookUp(library, "_ZN7Metrion5startEv", facade.start) &&
            lookUp(library, "_ZN7Metrion4stopEv", facade.stop) &&
            lookUp(library, "_ZN7Metrion8enterIntEPKci", facade.enterInt) &&
            lookUp(library, "_ZN7Metrion11enterStringEPKcS1_", facade.enterString) &&
            lookUp(library, "_ZN7Metrion10enterEventEPKciS1_S1_", facade.enterEvent);
  if (!ok) return 1;
  facade.self = createMetrion();

  auto log = std::make_shared<HostLog>();
  {
    QoEConfig config;
    config.useHttps = false;
    config.uploadIntervalSec = 2;
    config.captureIntervalSec = 1;
    config.handleIntervalSec = 1;
    config.eventUploadIntervalSec = 2;
    facade.init(facade.self, &config);
    facade.setLog(facade.self, log);
    facade.start(facade.self);

    facade.enterString(facade.self, "uid", "student-1");
    facade.enterString(facade.self, "role", "student");
    facade.enterString(facade.self, "app", "zumova");
    facade.enterString(facade.self, "room", "room-9");
    facade.enterString(facade.self, "vendor", "zm");
    facade.enterInt(facade.self, "line_code", 2);
    facade.enterInt(facade.self, "alp", 30);
    facade.enterInt(facade.self, "alp", 50);
    facade.enterEvent(facade.self, "classroom_enterroom_enterroom_start", 0, "enter", "room");

    std::shared_ptr<qoe::MetrionRoomLogic> room = createMetrionEntrance(nullptr)->getRoomLogic();
    for (int i = 0; i < 5; ++i) {
      room->onRemoteVideoFrame(1280, 720, 0);
      room->onLocalVideoFrame(640, 360, 0);
      sleepMs(i == 2 ? 300 : 33);  // one deliberate gap in the remote video
    }
    QoEBitrateInfo bitrates{1000, 2000, 300, 400};
    room->onBitrates(&bitrates);
    facade.enterEvent(facade.self, "classroom_enterroom_enterroom_succeed", 0, "entered", "room");
    std::cout << "running" << std::endl;

    std::string line;
    std::getline(std::cin, line);
    facade.stop(facade.self);
  }
  log.reset();
  dlclose(library);
  // A library that is still mapped (dlclose keeps it while something pins it)
  // keeps its threads; one that went away must have taken all of them along.
  void* still = dlopen(argv[1], RTLD_NOW | RTLD_NOLOAD);
  std::cout << "unloaded " << (still ? "no" : "yes") << std::endl;
  if (still) dlclose(still);
  std::cout << "threads " << threadsBefore << " " << threadCount() << std::endl;
  std::cout << "memory peak " << peakResidentKb() << std::endl;
  return 0;
}
