#ifndef COMMON_UTIL_FLASH_SEEDING_H_
#define COMMON_UTIL_FLASH_SEEDING_H_

#include "common/util/report_callback.h"

// Prepares the Flash plug-in's data folder in the cache folder: removes the
// old "Pepper Data" (or moves it aside when it cannot be removed), creates the
// player's settings folder and copies the "sys" folder beside the program
// into it. A failed copy is reported as "flash_copy_fail" with the error
// number as sender; nothing else stops or reports. Runs one at a time: a run
// that starts while another is in progress waits for it.
void SeedFlashSharedObjects(const ReportEventFn& report);

// Runs SeedFlashSharedObjects on a new detached thread.
void StartFlashSeedingThread(ReportEventFn report);

#endif  // COMMON_UTIL_FLASH_SEEDING_H_
