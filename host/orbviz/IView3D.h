#pragma once

#include <orbviz/OrbVizExport.h>

#include <string>

namespace OrbVizCore {

// The interface of every view. Polymorphic, so a view can be tested for its class and for
// LumoCore::ICameraProvider.
class ORBVIZ_API IView3D {
public:
    virtual ~IView3D();
    // A short name of the view's kind ("hoops", "plain", ...), for messages.
    virtual std::string GetViewKind() const = 0;
};

} // namespace OrbVizCore
