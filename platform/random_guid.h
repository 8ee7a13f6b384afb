#ifndef PLATFORM_RANDOM_GUID_H_
#define PLATFORM_RANDOM_GUID_H_

#include <cstdint>

namespace platform {

// A GUID in its usual field layout.
struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  uint8_t data4[8] = {};
};

// Fills `guid` with a random (version 4, RFC 4122 variant) GUID from the
// kernel's random source. False when no random bytes can be had.
bool NewRandomGuid(Guid* guid);

}  // namespace platform

#endif  // PLATFORM_RANDOM_GUID_H_
