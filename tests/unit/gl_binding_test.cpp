#include <gtest/gtest.h>

#include "gl/gl.h"

namespace {

TEST(GLBinding, PerspectiveFrustumOfTheRenderPass) {
  double f[4];
  PerspectiveFrustum(45, 800.0 / 600.0, 0.1, f);
  EXPECT_NEAR(f[0], -0.0552285, 5e-8);
  EXPECT_NEAR(f[1], 0.0552285, 5e-8);
  EXPECT_NEAR(f[2], -0.0414214, 5e-8);
  EXPECT_NEAR(f[3], 0.0414214, 5e-8);
}

// Nothing ever jumps through an empty entry: unbound calls end with an error naming the call.
TEST(GLBindingDeath, UnboundEntryNamesItself) {
  UnbindOpenGL();
  EXPECT_EXIT(gl.Clear(GL_COLOR_BUFFER_BIT), ::testing::ExitedWithCode(1), "OpenGL is not bound; glClear was called");
  // The first and the last entry of the table, where a name looked up by position would slip.
  EXPECT_EXIT(gl.AlphaFunc(GL_LESS, 0), ::testing::ExitedWithCode(1), "OpenGL is not bound; glAlphaFunc was called\n");
  EXPECT_EXIT(gl.Viewport(0, 0, 1, 1), ::testing::ExitedWithCode(1), "OpenGL is not bound; glViewport was called\n");
}

TEST(GLBindingDeath, MissingLibraryOrEntryPointIsFatal) {
  EXPECT_EXIT(BindOpenGL("libno-such-gl.so.1"), ::testing::ExitedWithCode(1),
              "Cannot load the OpenGL library libno-such-gl.so.1");
  EXPECT_EXIT(BindOpenGL("libm.so.6"), ::testing::ExitedWithCode(1),
              "The OpenGL library libm.so.6 has no entry point glAlphaFunc");
}

}  // namespace
