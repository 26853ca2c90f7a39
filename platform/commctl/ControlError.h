#pragma once
// A failing call on a Common Control (a key that is not unique, an index out of range, a picture
// that does not load). The number is the one the platform gives the same fault, so callers that
// compare it keep working; every handler catches these and goes on.
#include <stdexcept>
#include <string>

namespace platform::commctl {

enum ControlErrorNumber : int {
  kFileNotFound = 53,
  kInvalidPropertyValue = 380,
  kInvalidPicture = 481,
  kIndexOutOfBounds = 35600,
  kElementNotFound = 35601,
  kKeyNotUnique = 35602,
};

class ControlError : public std::runtime_error {
 public:
  ControlError(int number, const std::string& description) : std::runtime_error(description), number_(number) {}
  int Number() const { return number_; }

 private:
  int number_;
};

// Keys of the controls' collections compare without regard to letter case.
bool SameKey(const std::string& a, const std::string& b);
std::string FoldKey(const std::string& key);

}  // namespace platform::commctl
