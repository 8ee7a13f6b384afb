/*
 * Hands the command line to CefSubprocessEntry and exits with its result.
 */
#include "libcef/engine/common/subprocess.h"

int main(int argc, char* argv[]) { return CefSubprocessEntry(argc, argv); }
