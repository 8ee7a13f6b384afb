/*
 * Process-wide upload mode, atomic so autoconf and upload loops share it.
 */
#include "metrics/upload/upload_type.h"

#include <atomic>

namespace qoe {
namespace {

std::atomic<int32_t> currentType{0};

}  // namespace

int32_t uploadType() { return currentType.load(); }

void setUploadType(int32_t type) { currentType = type; }

}  // namespace qoe
