/*
 * Implements CefCommandLine over plain strings: a program name, switches and arguments, filled
 * from an argv array, from a shell-style string, or, for the global line, from the process's own
 * /proc/self/cmdline. Switches are stored twice: in the order given with repeats kept, for output,
 * and in a map where the last value wins, for lookups. Output rebuilds the words as program,
 * switches, then arguments, adding "--" before the first argument that would otherwise read as a
 * switch. The public setters ignore changes to a read-only line and log a warning.
 */
#include "include/cef_command_line.h"

#include <glib.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "include/base/cef_logging.h"

namespace {

// A lone "-" stays an argument and "--" ends the switches, so neither counts as a switch, while
// "-x" and "--x" both do.
bool IsSwitch(const std::string& word) { return word.size() > 1 && word[0] == '-' && word != "--"; }

// Strips "-" or "--" and splits at the first "=".
std::pair<std::string, std::string> SplitSwitch(const std::string& word) {
  // For example "--a=b=c" gives ("a", "b=c"), and "-v" gives ("v", "").
  size_t start = word.compare(0, 2, "--") == 0 ? 2 : 1;
  size_t eq = word.find('=', start);
  if (eq == std::string::npos) return {word.substr(start), std::string()};
  return {word.substr(start, eq - start), word.substr(eq + 1)};
}

std::string QuoteIfNeeded(const std::string& word) {
  // Words free of shell-special characters pass unchanged; an empty word is always quoted, so it
  // survives as a word of its own.
  if (!word.empty() && word.find_first_of(" \t\n\"'\\$`|&;<>()*?[]#~") == std::string::npos)
    return word;
  gchar* quoted = g_shell_quote(word.c_str());
  std::string result(quoted);
  g_free(quoted);
  return result;
}

class CommandLineImpl : public CefCommandLine {
 public:
  explicit CommandLineImpl(bool read_only = false) : read_only_(read_only) {}

  // After a bare "--" every later word is an argument, and the "--" itself is not kept; a switch
  // without "=" gets an empty value, so "--x" and "--x=" read the same.
  void InitFromWords(const std::vector<std::string>& words) {
    ResetState();
    if (words.empty()) return;
    program_ = words[0];
    bool parse_switches = true;
    for (size_t i = 1; i < words.size(); ++i) {
      const std::string& word = words[i];
      if (parse_switches && word == "--") {
        parse_switches = false;
      } else if (parse_switches && IsSwitch(word)) {
        auto [name, value] = SplitSwitch(word);
        AddSwitch(name, value);
      } else {
        arguments_.push_back(word);
      }
    }
  }

  bool IsValid() override { return true; }
  bool IsReadOnly() override { return read_only_; }

  // The copy is always writable, even when made from a read-only line.
  CefRefPtr<CefCommandLine> Copy() override {
    CefRefPtr<CommandLineImpl> copy = new CommandLineImpl();
    copy->program_ = program_;
    copy->switch_order_ = switch_order_;
    copy->switches_ = switches_;
    copy->arguments_ = arguments_;
    return copy.get();
  }

  void InitFromArgv(int argc, const char* const* argv) override {
    if (!Writable()) return;
    std::vector<std::string> words;
    // A null argv gives an empty line, and null entries become empty words.
    for (int i = 0; i < argc && argv; ++i) words.emplace_back(argv[i] ? argv[i] : "");
    InitFromWords(words);
  }

  void InitFromString(const CefString& command_line) override {
    if (!Writable()) return;
    std::string text = command_line.ToString();
    gint argc = 0;
    gchar** argv = nullptr;
    GError* error = nullptr;
    std::vector<std::string> words;
    // On a parse failure the line is left fully empty, program included, because InitFromWords
    // gets no words.
    if (g_shell_parse_argv(text.c_str(), &argc, &argv, &error)) {
      words.assign(argv, argv + argc);
      g_strfreev(argv);
    } else {
      // Empty text is an empty line; anything else is worth a note.
      if (text.find_first_not_of(" \t\r\n") != std::string::npos)
        LOG(WARNING) << "Command line does not parse: " << error->message;
      g_error_free(error);
    }
    InitFromWords(words);
  }

  void Reset() override {
    if (Writable()) ResetState();
  }

  // The same words GetCommandLineString joins, but unquoted, with the program first.
  void GetArgv(std::vector<CefString>& argv) override {
    argv.clear();
    for (const std::string& word : Words()) argv.emplace_back(word);
  }

  CefString GetCommandLineString() override {
    std::string line;
    for (const std::string& word : Words()) {
      if (!line.empty()) line += ' ';
      line += QuoteIfNeeded(word);
    }
    return line;
  }

  CefString GetProgram() override { return program_; }
  void SetProgram(const CefString& program) override {
    if (Writable()) program_ = program.ToString();
  }

  bool HasSwitches() override { return !switches_.empty(); }
  bool HasSwitch(const CefString& name) override { return switches_.count(name.ToString()) != 0; }
  CefString GetSwitchValue(const CefString& name) override {
    auto it = switches_.find(name.ToString());
    return it == switches_.end() ? CefString() : CefString(it->second);
  }
  void GetSwitches(SwitchMap& switches) override {
    switches.clear();
    // A repeated switch shows up once, with its last value.
    for (const auto& [name, value] : switches_) switches[CefString(name)] = CefString(value);
  }
  // An empty value makes the switch print as a bare "--name".
  void AppendSwitch(const CefString& name) override { AppendSwitchWithValue(name, CefString()); }
  void AppendSwitchWithValue(const CefString& name, const CefString& value) override {
    if (Writable()) AddSwitch(name.ToString(), value.ToString());
  }

  bool HasArguments() override { return !arguments_.empty(); }
  void GetArguments(ArgumentList& arguments) override {
    arguments.assign(arguments_.begin(), arguments_.end());
  }
  void AppendArgument(const CefString& argument) override {
    if (Writable()) arguments_.push_back(argument.ToString());
  }

 private:
  // Every refused change logs its own warning.
  bool Writable() {
    if (read_only_) LOG(WARNING) << "Change to a read-only command line ignored";
    return !read_only_;
  }

  void ResetState() {
    program_.clear();
    switch_order_.clear();
    switches_.clear();
    arguments_.clear();
  }

  void AddSwitch(const std::string& name, const std::string& value) {
    switch_order_.emplace_back(name, value);
    switches_[name] = value;
  }

  // For example, program "p", switch ("a", "1") and arguments "x", "-y" give p, --a=1, x, --, -y.
  std::vector<std::string> Words() const {
    std::vector<std::string> words;
    words.push_back(program_);
    for (const auto& [name, value] : switch_order_)
      words.push_back(value.empty() ? "--" + name : "--" + name + "=" + value);
    bool terminated = false;
    for (const std::string& argument : arguments_) {
      // Only one "--" is added; every argument after it follows unchanged, whatever it looks like.
      if (!terminated && (IsSwitch(argument) || argument == "--")) {
        words.push_back("--");
        terminated = true;
      }
      words.push_back(argument);
    }
    return words;
  }

  const bool read_only_;
  std::string program_;
  std::vector<std::pair<std::string, std::string>> switch_order_;  // as given, repeats kept
  std::map<std::string, std::string> switches_;  // last value wins
  std::vector<std::string> arguments_;
  IMPLEMENT_REFCOUNTING(CommandLineImpl);
};

// The file holds the words each ending in a NUL byte; the final NUL adds no empty word, because
// the loop stops at the end, and a file that cannot be read gives no words.
std::vector<std::string> ReadOwnCommandLine() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> words;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    words.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

}  // namespace

CefRefPtr<CefCommandLine> CefCommandLine::CreateCommandLine() { return new CommandLineImpl(); }

CefRefPtr<CefCommandLine> CefCommandLine::GetGlobalCommandLine() {
  // Built once, on the first call; the extra reference keeps it alive for the whole process, and
  // being read-only its setters change nothing.
  static CommandLineImpl* const global = [] {
    auto* line = new CommandLineImpl(/*read_only=*/true);
    line->AddRef();  // process lifetime
    line->InitFromWords(ReadOwnCommandLine());
    return line;
  }();
  return global;
}
