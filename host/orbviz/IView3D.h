// The view interface is declared in lumocore (lumocore/IView3D.h), which the viewer libraries
// build on; this name stays for code that reaches it through orbviz.
#pragma once

#include <lumocore/IView3D.h>
