// A test suite that keeps the graphics library started while its tests make canvases and
// pictures.
#pragma once

#include <gtest/gtest.h>

#include <expected>

#include "platform/canvas.hpp"

namespace zn {

class GraphicsSessionTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    session_ = new auto(platform::start_graphics());
    ASSERT_TRUE(session_->has_value());
  }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
  }

 private:
  static inline std::expected<platform::GraphicsSession, platform::CanvasError>* session_ = nullptr;
};

}  // namespace zn
