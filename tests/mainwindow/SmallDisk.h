#pragma once
// A small file system of its own for a test: a tmpfs of `bytes` mounted on a fresh folder in a
// mount namespace of the test's own (nothing is seen outside the process, and it goes with
// it). Writes that do not fit fail with ENOSPC, as on a full disk. Needs the right to mount
// (root, as CI runs); Mounted() is false where it is not had.
#include <string>

#include <sched.h>
#include <sys/mount.h>

#include "support/TestEnvironment.h"

namespace orvane::test {

class SmallDisk {
 public:
  explicit SmallDisk(unsigned long bytes) : folder_(MakeTempDir("smalldisk")) {
    static bool ownNamespace = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    if (!ownNamespace) return;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool Mounted() const { return mounted_; }
  // The folder on the small file system, with a trailing "/".
  std::string Folder() const { return folder_ + "/"; }

 private:
  std::string folder_;
  bool mounted_ = false;
};

}  // namespace orvane::test
