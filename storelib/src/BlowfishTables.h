#pragma once
// The published Blowfish starting values: the fractional hexadecimal digits of pi.
#include <cstdint>

namespace orvane::storelib {

extern const std::uint32_t kBlowfishInitialP[18];
extern const std::uint32_t kBlowfishInitialS[4][256];

}  // namespace orvane::storelib
