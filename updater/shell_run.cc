/*
 * Starts programs without waiting for them and lets their exit status be collected later: a caller
 * runs ShellRun, then may pass the pid it got to ReapWhenEnded.
 */
#include "updater/shell_run.h"

#include <glib.h>

#include "platform/spawn_program.h"

namespace helper {

bool ShellRun(const std::string& file, const std::string& parameters, pid_t* pid) {
  const pid_t child = platform::SpawnProgram({file, parameters});
  if (child < 0) return false;
  if (pid) *pid = child;
  return true;
}

void ReapWhenEnded(pid_t pid) {
  GSource* watch = g_child_watch_source_new(pid);
  // The watch itself collects the exit status; nothing more to do then.
  g_source_set_callback(watch, G_SOURCE_FUNC(+[](GPid, gint, gpointer) { return G_SOURCE_REMOVE; }),
                        nullptr, nullptr);
  GMainContext* context = g_main_context_ref_thread_default();
  // Attaching gives the context its own reference to the watch, so dropping ours right after keeps
  // the watch alive until the child ends.
  g_source_attach(watch, context);
  g_source_unref(watch);
  g_main_context_unref(context);
}

}  // namespace helper
