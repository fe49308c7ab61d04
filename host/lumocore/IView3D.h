#pragma once

#include <lumocore/LumoCoreExport.h>

#include <string>

// In the viewer's namespace but declared here, below the viewer libraries: a document holds its
// active view (SessionMgr.h), and orbviz's views derive from this.
namespace OrbVizCore {

// The interface of every view. Polymorphic, so a view can be tested for its class and for
// LumoCore::ICameraProvider.
class LUMOCORE_API IView3D {
public:
    virtual ~IView3D();
    // A short name of the view's kind ("hoops", "plain", ...), for messages.
    virtual std::string GetViewKind() const = 0;
};

} // namespace OrbVizCore
