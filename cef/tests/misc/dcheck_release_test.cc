// Built as a release build would be, whatever this test's build type.
#ifndef NDEBUG
#define NDEBUG
#endif
#include "include/base/cef_logging.h"

int RunReleaseDcheck(int (*condition)()) {
  DCHECK(condition() != 0);
  NOTREACHED() << "reached";
  return DCHECK_IS_ON();
}
