// A tiny library for the binding tests: counts its calls so a test can see them arrive.
#include <cstdint>

namespace {
int g_calls = 0;
}

extern "C" __attribute__((visibility("default"))) int32_t ProbeAdd(int32_t a, int32_t b) {
  ++g_calls;
  return a + b;
}

extern "C" __attribute__((visibility("default"))) int32_t ProbeFill(char** text) {
  ++g_calls;
  if (!text || !*text) return 0;
  const char answer[] = "filled";
  for (unsigned i = 0; i < sizeof answer; ++i) (*text)[i] = answer[i];
  return 1;
}

extern "C" __attribute__((visibility("default"))) void ProbeTouch(int* flag) {
  ++g_calls;
  *flag = 1;
}

extern "C" __attribute__((visibility("default"))) int32_t ProbeCalls() { return g_calls; }
