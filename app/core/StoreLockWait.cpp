/*
 * Holds one process-wide wait limit and turns the store library's record of a refused lock into a
 * phrase. The record is taken before the switch, so a second call has no earlier refusal to
 * report.
 */
#include "core/StoreLockWait.h"

#include "storelib/src/StoreLock.h"

namespace OrvaneMsgIO {
namespace {

constexpr std::chrono::milliseconds kUsualWait{1000};
std::chrono::milliseconds wait = kUsualWait;

}  // namespace

std::chrono::milliseconds LockWait() { return wait; }

void SetLockWait(std::chrono::milliseconds w) { wait = w.count() > 0 ? w : kUsualWait; }

std::string TakeLockProblem() {
  using orvane::storelib::StoreLockFailure;
  const orvane::storelib::StoreLockProblem problem = orvane::storelib::TakeStoreLockProblem();
  switch (problem.failure) {
    case StoreLockFailure::None:
      return {};
    case StoreLockFailure::Busy:
      return "another program is writing to this mailbox";
    case StoreLockFailure::Unusable:
      return "the mailbox's lock file " + problem.lockPath + " cannot be used";
    case StoreLockFailure::FolderUnwritable: {
      const std::size_t slash = problem.lockPath.rfind('/');
      // "/data/a.lock" gives "/data", "/a.lock" keeps its one slash and gives "/", and a bare
      // "a.lock" gives "." for the current folder.
      const std::string folder =
          slash == std::string::npos ? std::string(".") : problem.lockPath.substr(0, slash == 0 ? 1 : slash);
      return "the data folder " + folder + " cannot be written, so the mailbox cannot be locked";
    }
  }
  return {};
}

}  // namespace OrvaneMsgIO
