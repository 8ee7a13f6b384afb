#ifndef SUBPROCESS_HOMEWORK_TESTS_SCARCE_RESOURCES_H_
#define SUBPROCESS_HOMEWORK_TESTS_SCARCE_RESOURCES_H_

#include <cstddef>

// Takes away, for the rest of the test process, what the archive writers
// need: new threads (pthread_create fails with EAGAIN) and large blocks
// (operator new of at least `min_bytes` fails). The failures are certain
// whatever the allocator or the machine's load; until a refusal is set,
// every call passes through. Meant for a death test's own process.
void RefuseNewThreads();
void RefuseAllocationsOfAtLeast(size_t min_bytes);

#endif  // SUBPROCESS_HOMEWORK_TESTS_SCARCE_RESOURCES_H_
