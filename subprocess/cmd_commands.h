#ifndef SUBPROCESS_CMD_COMMANDS_H_
#define SUBPROCESS_CMD_COMMANDS_H_

#include "include/cef_v8.h"

// NaBridge.cmd(sub-command, ...) is answered by MyV8Handler::onCallCmd
// (cmd_commands.cc). Process-wide state of the sub-commands lives there.

// The number of an argument as "enterNaClass" reads it: an int32 or uint32
// number as a 32-bit int; a string as a decimal integer (leading white
// space and a sign allowed, reading stops at the first other character, no
// digits give 0, values beyond the int range are clamped); anything else 0.
int CmdArgumentNumber(CefRefPtr<CefV8Value> value);

// Tests: "makeCoreId" starts from 0 again.
void ResetCmdStateForTesting();

#endif  // SUBPROCESS_CMD_COMMANDS_H_
