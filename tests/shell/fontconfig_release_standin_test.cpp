// Cairo's text drawing keeps fontconfig's caches for the life of the process; they are let
// go once every test has run, so the leak checker sees only what the tests leave behind.
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

namespace {

class ReleaseFontCaches : public testing::Environment {
 public:
  void TearDown() override {
    cairo_debug_reset_static_data();
    FcFini();
  }
};

const testing::Environment* const release_font_caches =
    testing::AddGlobalTestEnvironment(new ReleaseFontCaches);

}  // namespace
