/*
 * Runs one option setter on the picture segment, with text conversion and view check done before
 * the segment opens.
 */
#include "framework/PictureOptionText.h"

#include "framework/PictureSegmentScope.h"

#include <orbviz/Utils.h>
#include <orbviz/View3DHoops.h>

namespace Lumo::HOOPS {

void SetOnPictureSegment(const CommandErrors& errors, const std::wstring& options,
                         void (*set)(const char* list)) {
    const std::string text = OrbVizCore::Utils::WstringToString(options);

    View3DHoops& view = errors.RequireHoopsView();
    PictureSegmentScope picture(view.GetPictureKey());
    set(text.c_str());
    // Closing here lets a failing close reach the caller.
    picture.Close();
}

} // namespace Lumo::HOOPS
