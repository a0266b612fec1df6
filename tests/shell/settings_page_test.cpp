/*
 * Checks that the embedded settings page inflates to an HTML document and that damaged, badly
 * encoded or empty pages are refused. A small gzip helper makes the inputs, so damage can be
 * placed at a known byte.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <sstream>

#include "core/embedded_assets.hpp"
#include "shell/panel_host.hpp"

namespace zn {
namespace {

std::vector<std::uint8_t> gzip(std::string_view text) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
  deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // The buffer covers the worst case, so one deflate call with Z_FINISH completes the stream.
  std::vector<std::uint8_t> out(deflateBound(&z, static_cast<uLong>(text.size())) + 32);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

TEST(SettingsPage, CarriedPageInflatesAndDamageIsRefused) {
  const auto page = load_settings_page(embedded_asset(SETTINGS_PAGE_ASSET));
  ASSERT_TRUE(page.has_value());
  EXPECT_TRUE(page->starts_with("<!doctype html>"));
#ifdef ZN_SETTINGS_PAGE_SOURCE
  std::ifstream source(ZN_SETTINGS_PAGE_SOURCE, std::ios::binary);
  std::stringstream text;
  text << source.rdbuf();
  EXPECT_EQ(*page, text.str()) << "page/settings.html.gz is stale: run scripts/pack-page";
#endif

  std::vector<std::uint8_t> good = gzip("<p>설정</p>");
  EXPECT_EQ(load_settings_page(good), "<p>설정</p>");
  std::vector<std::uint8_t> header = good;
  header.at(0) = 0x1E;
  std::vector<std::uint8_t> checksum = good;
  // A gzip stream ends with a 4-byte CRC and a 4-byte length, so size - 6 is the third CRC byte.
  // Cutting 4 bytes below removes the length.
  checksum.at(checksum.size() - 6) ^= 0x01;
  std::vector<std::uint8_t> truncated(good.begin(), good.end() - 4);
  // The fourth input inflates correctly, but 0xC3 needs a continuation byte and "(" is not one, so
  // it is invalid UTF-8.
  for (const auto& damaged : {header, checksum, truncated, gzip("<p>\xC3(</p>"), gzip("")}) {
    EXPECT_FALSE(load_settings_page(damaged).has_value());
  }
}

}  // namespace
}  // namespace zn
