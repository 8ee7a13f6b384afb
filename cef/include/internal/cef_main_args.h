#ifndef CEF_INCLUDE_INTERNAL_CEF_MAIN_ARGS_H_
#define CEF_INCLUDE_INTERNAL_CEF_MAIN_ARGS_H_

// The arguments a program's main() received, handed to the layer at start-up.
struct CefMainArgs {
  CefMainArgs() = default;
  CefMainArgs(int argc_arg, char** argv_arg) : argc(argc_arg), argv(argv_arg) {}

  int argc = 0;
  char** argv = nullptr;
};

#endif  // CEF_INCLUDE_INTERNAL_CEF_MAIN_ARGS_H_
