// The last header strip read on this thread and what was read, so that an unchanged map is
// not recognised again.
#pragma once

#include <optional>
#include <string>

#include "core/rgba_image.hpp"

namespace zn {

class HeaderTextCache {
 public:
  // The crop's text (none when nothing was recognised), read only when the crop differs from
  // the last one in size or bytes.
  std::optional<std::string> text_of(const RgbaImage& crop);

 private:
  struct Entry {
    RgbaImage crop;
    std::optional<std::string> text;
  };
  std::optional<Entry> last_;
};

}  // namespace zn
