// The scene a new view shows: a small house in segment "1" below the picture.
#pragma once

#include <hoops/hc.h>

namespace Lumo::HOOPS::detail {

// Builds the scene into the picture, which must be empty; leaves no segment open.
void BuildBuiltinScene(HC_KEY picture);

} // namespace Lumo::HOOPS::detail
