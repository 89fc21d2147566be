// Every GL test draws through SDL's offscreen driver (Mesa's EGL): no X server and no shared
// display. Set here, before any suite opens its window, since a test's environment from ctest
// carries one variable only (ORVA_GL for the second run).
#include <gtest/gtest.h>

#include <cstdlib>

namespace {
class TOffscreenVideo : public ::testing::Environment {
 public:
  void SetUp() override { setenv("SDL_VIDEODRIVER", "offscreen", 1); }
};
::testing::Environment* const OffscreenVideo = ::testing::AddGlobalTestEnvironment(new TOffscreenVideo);
}  // namespace
