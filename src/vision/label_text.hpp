// Recognised map texts reduced to what a comparison with a known label should look at.
#pragma once

#include <string>
#include <string_view>

namespace zn {

// Without white space and without the separators , - . : _ and the middle dot; letter case
// is kept.
std::string normalize_label_text(std::string_view text);

}  // namespace zn
