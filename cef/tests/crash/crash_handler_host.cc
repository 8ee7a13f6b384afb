// Stands in for the program when tests start the crash handler process.
#include "include/cef_command_line.h"
#include "libcef/crash/reporter/handler_process.h"

int main(int argc, char* argv[]) {
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  command_line->InitFromArgv(argc, argv);
  return cef_crash::RunHandlerProcess(command_line);
}
