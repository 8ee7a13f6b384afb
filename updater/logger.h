#ifndef UPDATER_LOGGER_H_
#define UPDATER_LOGGER_H_

#include <string>

namespace helper {

// The library's diagnostics on the debug output. Silent until configure()
// has given it the host program's name; lines below the minimum level are
// dropped. No lock: the exports' calling thread uses it.
class Logger {
 public:
  static Logger& instance();

  // Name = file-name part of the running program's path; level = `level`.
  void configure(int level);
  // The same with the program name given.
  void configure(const std::string& program_name, int level);

  int level() const { return level_; }

  // One debug line per line of `text`:
  // "[name][HH:MM:SS][level]function(line): text\r\n".
  void write(const char* function, int line, int level, const std::string& text) const;

 private:
  Logger() = default;

  std::string name_;
  int level_ = 0;
};

// printf-style; the formatted text is cut to 1023 UTF-16 code units.
void Log(const char* function, int line, int level, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// "ZUMOVA:" + the formatted text (cut as above), whatever the logger's state.
void DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// `text` cut after `max_units` UTF-16 code units, never inside a character.
std::string CutToUtf16Units(const std::string& text, size_t max_units);

}  // namespace helper

#endif  // UPDATER_LOGGER_H_
