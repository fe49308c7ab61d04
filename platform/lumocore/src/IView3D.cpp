#include <lumocore/IView3D.h>

namespace OrbVizCore {

IView3D::~IView3D() = default;

} // namespace OrbVizCore
