/*
 * Fills a buffer with getrandom in a loop, because one call may give fewer bytes than asked or be
 * interrupted by a signal.
 */
#include "storelib/src/RandomBytes.h"

#include <cerrno>
#include <sys/random.h>

namespace orvane::storelib {

bool FillRandomBytes(unsigned char* out, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::getrandom(out + done, count - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace orvane::storelib
