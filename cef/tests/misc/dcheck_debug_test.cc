// Built as a debug build would be, whatever this test's build type.
#undef NDEBUG
#include "include/base/cef_logging.h"

int RunDebugDcheck(int (*condition)()) {
  DCHECK(condition() != 0);
  NOTREACHED() << "reached";
  return DCHECK_IS_ON();
}
