#pragma once
// Sound with a real sound server: the test process starts its own PulseAudio with a null sink in
// its private runtime folder, so nothing is heard and no other sound server is touched. Register
// it once per test executable:
//
//   ::testing::Environment* const pulse = ::testing::AddGlobalTestEnvironment(new PulseServer);
//
// and skip a test when WhyNot() is not empty (no pulseaudio installed, or it did not start).
#include <string>
#include <sys/types.h>

#include <gtest/gtest.h>

namespace orvane::test {

class PulseServer : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;
  // Why there is no server ("" while one runs).
  static const std::string& WhyNot() { return why_; }

 private:
  pid_t pid_ = -1;
  static std::string why_;
};

}  // namespace orvane::test
