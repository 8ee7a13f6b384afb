#ifndef BENCH_STARTUP_PROCESS_TREE_H_
#define BENCH_STARTUP_PROCESS_TREE_H_

#include <sys/types.h>

#include <vector>

// A process and every process below it, as /proc shows them now.
std::vector<pid_t> ProcessTree(pid_t root);

// What the processes of a tree hold in memory.
struct TreeMemory {
  long rss_kb = 0;  // resident sets summed: pages shared between them count in each
  long pss_kb = 0;  // proportional sets summed: a shared page counts once in all
  int processes = 0;
};
TreeMemory MemoryOf(const std::vector<pid_t>& processes);

#endif  // BENCH_STARTUP_PROCESS_TREE_H_
