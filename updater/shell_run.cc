#include "updater/shell_run.h"

#include <glib.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace helper {

bool ShellRun(const std::string& file, const std::string& parameters, pid_t* pid) {
  if (file.empty()) return false;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  std::string program = file;
  std::string argument = parameters;
  char* argv[] = {&program[0], &argument[0], nullptr};
  pid_t child = -1;
  int rc = posix_spawn(&child, file.c_str(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  if (pid) *pid = child;
  return true;
}

void ReapWhenEnded(pid_t pid) {
  GSource* watch = g_child_watch_source_new(pid);
  // The watch itself collects the exit status; nothing more to do then.
  g_source_set_callback(watch, G_SOURCE_FUNC(+[](GPid, gint, gpointer) { return G_SOURCE_REMOVE; }),
                        nullptr, nullptr);
  GMainContext* context = g_main_context_ref_thread_default();
  g_source_attach(watch, context);
  g_source_unref(watch);
  g_main_context_unref(context);
}

}  // namespace helper
