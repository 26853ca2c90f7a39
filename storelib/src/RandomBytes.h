#pragma once
#include <cstddef>

namespace orvane::storelib {

// Fills `out` from the kernel's random source; false when it cannot.
bool FillRandomBytes(unsigned char* out, std::size_t count);

}  // namespace orvane::storelib
