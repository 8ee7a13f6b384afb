#ifndef CRASH_REPORT_CRASHKIT_DUMP_WRITER_H_
#define CRASH_REPORT_CRASHKIT_DUMP_WRITER_H_

#include <sys/types.h>

#include <cstddef>

#include "platform/process_handle.h"

namespace crashkit {

// Writes a client's dump in a child process of its own, so that the server
// never waits on a client: the crash-reporting library's writer
// ptrace-attaches every thread of the client and waits for each to stop,
// and a thread that never stops (one inside vfork(), or in uninterruptible
// sleep) would hold it for ever. A writer can be stopped: it is killed, and
// the kernel lets go of every thread of the client it had attached.
struct DumpWriter {
  platform::ProcessHandle process;  // the writer's; its pidfd turns readable when it ends
};

enum class DumpWriterOutcome {
  kWritten,
  kFailed,
  kClientEnded,  // the client's process ended during the dump: it is not trusted
  kStopped,  // stopped before the dump was done
};

// Forks a writer of the dump of `client` into `dump_fd` from the crash
// context `context` (`context_size` bytes). When the client has ended by the
// time the dump is done, its pid may have named another process and the dump
// counts as failed. False when no process could be started.
bool StartDumpWriter(int dump_fd, const platform::ProcessHandle& client, const void* context,
                     size_t context_size, DumpWriter* writer);

// Ends the writer at once, done or not.
void StopDumpWriter(const DumpWriter& writer);

// After the writer's pidfd became readable: reaps it, closes its pidfd and
// tells how it ended.
DumpWriterOutcome ReapDumpWriter(DumpWriter* writer);

// After a writer was stopped: a thread of the client that the writer had
// attached but that never stopped still holds the stop signal of the
// attachment, which would stop the whole client once that thread goes on.
// A continue signal takes every pending stop signal away.
void ReleaseClientAfterStoppedWriter(const platform::ProcessHandle& client);

// Tests only: `hook` runs in every writer started afterwards, once the dump
// has been taken and before the writer looks whether the client still
// lives, with the writer's handle of the client; only async-signal-safe
// calls may run in it. Null (the default) for none.
using DumpTakenHook = void (*)(const platform::ProcessHandle& client);
void SetDumpTakenHookForTesting(DumpTakenHook hook);

}  // namespace crashkit

#endif  // CRASH_REPORT_CRASHKIT_DUMP_WRITER_H_
