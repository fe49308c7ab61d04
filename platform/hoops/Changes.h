// What the scene's own code calls when it changes what the scene holds.
#pragma once

namespace hoops::detail {

// Moves the generation on (hoops::Generation) and wakes its waiters.
void SceneChanged();

} // namespace hoops::detail
