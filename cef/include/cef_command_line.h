#ifndef CEF_INCLUDE_CEF_COMMAND_LINE_H_
#define CEF_INCLUDE_CEF_COMMAND_LINE_H_

#include <map>
#include <vector>

#include "include/cef_base.h"

// A program's command line: the program, switches ("--name" or
// "--name=value", also with a single dash) and arguments. A lone "--" ends the
// switches; everything after it is an argument. Switch names are
// case-sensitive; a repeated switch keeps its last value.
class CefCommandLine : public virtual CefBaseRefCounted {
 public:
  typedef std::vector<CefString> ArgumentList;
  typedef std::map<CefString, CefString> SwitchMap;

  // An empty, writable command line.
  static CefRefPtr<CefCommandLine> CreateCommandLine();
  // This process's own command line (read-only).
  static CefRefPtr<CefCommandLine> GetGlobalCommandLine();

  virtual bool IsValid() = 0;
  // Changes to a read-only command line are ignored.
  virtual bool IsReadOnly() = 0;
  virtual CefRefPtr<CefCommandLine> Copy() = 0;

  // argv[0] is the program.
  virtual void InitFromArgv(int argc, const char* const* argv) = 0;
  // Splits `command_line` as a shell would (quotes and backslashes), first
  // word the program. Text that does not split leaves the line empty.
  virtual void InitFromString(const CefString& command_line) = 0;
  virtual void Reset() = 0;

  // Program, switches, then arguments ("--" put back before an argument
  // that starts with a dash).
  virtual void GetArgv(std::vector<CefString>& argv) = 0;
  // GetArgv joined with blanks, each word quoted for a shell when needed, so
  // that InitFromString gives the same line back.
  virtual CefString GetCommandLineString() = 0;

  virtual CefString GetProgram() = 0;
  virtual void SetProgram(const CefString& program) = 0;

  virtual bool HasSwitches() = 0;
  virtual bool HasSwitch(const CefString& name) = 0;
  // "" when the switch is absent or has no value.
  virtual CefString GetSwitchValue(const CefString& name) = 0;
  virtual void GetSwitches(SwitchMap& switches) = 0;
  virtual void AppendSwitch(const CefString& name) = 0;
  virtual void AppendSwitchWithValue(const CefString& name, const CefString& value) = 0;

  virtual bool HasArguments() = 0;
  virtual void GetArguments(ArgumentList& arguments) = 0;
  virtual void AppendArgument(const CefString& argument) = 0;
};

#endif  // CEF_INCLUDE_CEF_COMMAND_LINE_H_
