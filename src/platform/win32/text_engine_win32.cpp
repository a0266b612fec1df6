// No engine on Windows yet. The recognition classes are Windows Runtime interfaces that this
// toolchain does not declare, and their identifiers and method order could not be confirmed
// from a public description; a guessed interface layout would crash rather than fail. So
// every thread answers "no engine", which all callers already handle.
#include "platform/text_engine.hpp"

namespace zn::platform {

std::unique_ptr<TextEngine> create_text_engine() { return nullptr; }

}  // namespace zn::platform
