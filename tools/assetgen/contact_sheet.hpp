// A contact sheet of the development screens: a dozen of each kind, reduced, so that a
// reader can judge them at a glance.
#pragma once

#include "assetgen/picture.hpp"

namespace zn::assetgen {

Picture screen_contact_sheet();

}  // namespace zn::assetgen
