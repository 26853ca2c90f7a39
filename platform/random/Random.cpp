/*
 * Fills buffers from the kernel's random source and builds strings and bounded numbers on top of
 * that. The buffer overload reports failure as false; the other two public functions turn it into
 * an exception. Reading /dev/urandom is the fallback when getrandom is not implemented.
 */
#include "platform/random/Random.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace platform::random {
namespace {

bool FromUrandom(unsigned char* p, std::size_t left) {
  int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  while (left > 0) {
    ssize_t n = ::read(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    // End of file counts as failure too; otherwise the loop would never finish.
    if (n <= 0) {
      ::close(fd);
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  ::close(fd);
  return true;
}

}  // namespace

bool RandomBytes(void* buffer, std::size_t size) {
  auto* p = static_cast<unsigned char*>(buffer);
  std::size_t left = size;
  while (left > 0) {
    ssize_t n = ::getrandom(p, left, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Continues from the current position, keeping bytes already filled.
      if (errno == ENOSYS) return FromUrandom(p, left);  // kernels without getrandom
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string RandomBytes(std::size_t size) {
  std::string out(size, '\0');
  if (!RandomBytes(out.data(), size))
    throw std::system_error(errno ? errno : EIO, std::generic_category(), "no random source");
  return out;
}

std::uint32_t RandomBelow(std::uint32_t bound) {
  if (bound <= 1) return 0;
  // Reject the top values that would make some results more likely than others.
  const std::uint32_t limit = UINT32_MAX - (UINT32_MAX % bound + 1) % bound;
  // For bound 10 the limit is 4294967289, leaving 4294967290 accepted values, a multiple of 10;
  // the top six are redrawn.
  for (;;) {
    std::uint32_t v;
    if (!RandomBytes(&v, sizeof v))
      throw std::system_error(errno ? errno : EIO, std::generic_category(), "no random source");
    if (v <= limit) return v % bound;
  }
}

}  // namespace platform::random
