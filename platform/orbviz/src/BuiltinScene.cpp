#include "BuiltinScene.h"

#include "SegmentGuard.h"

#include <iterator>

namespace Lumo::HOOPS::detail {

namespace {

// A house standing on the plane z = 0.5, so the floor under it has a height of its own.
void InsertHouse() {
    const HC_POINT points[] = {
        {-1, -1, 0.5f}, {1, -1, 0.5f}, {1, 1, 0.5f}, {-1, 1, 0.5f}, // floor
        {-1, -1, 2},    {1, -1, 2},    {1, 1, 2},    {-1, 1, 2},    // eaves
        {0, -1, 2.75f}, {0, 1, 2.75f},                              // ridge
    };
    const int faces[] = {
        4, 0, 3, 2, 1,    // floor
        5, 0, 1, 5, 8, 4, // front wall and gable
        5, 2, 3, 7, 9, 6, // back wall and gable
        4, 3, 0, 4, 7,    // left wall
        4, 1, 2, 6, 5,    // right wall
        4, 4, 8, 9, 7,    // left roof
        4, 5, 6, 9, 8,    // right roof
    };
    HC_Insert_Shell(static_cast<int>(std::size(points)), points, static_cast<int>(std::size(faces)),
                    faces);
}

void InsertChimney() {
    const HC_POINT points[] = {
        {0.4f, 0.2f, 2.3f}, {0.7f, 0.2f, 2.3f}, {0.7f, 0.5f, 2.3f}, {0.4f, 0.5f, 2.3f},
        {0.4f, 0.2f, 3.0f}, {0.7f, 0.2f, 3.0f}, {0.7f, 0.5f, 3.0f}, {0.4f, 0.5f, 3.0f},
    };
    const int faces[] = {
        4, 0, 3, 2, 1, 4, 4, 5, 6, 7, 4, 0, 1, 5, 4, 4, 1, 2, 6, 5, 4, 2, 3, 7, 6, 4, 3, 0, 4, 7,
    };
    HC_Insert_Shell(static_cast<int>(std::size(points)), points, static_cast<int>(std::size(faces)),
                    faces);
}

} // namespace

void BuildBuiltinScene(HC_KEY picture) {
    OpenSegmentGuard open(picture);
    HC_Set_Driver_Options("double-buffering, no border, anti-alias = 4");
    OpenSegmentGuard model("1");
    HC_Set_Color("faces = (r = 0.9, g = 0.8, b = 0.6), lines = dark grey, markers = green");
    InsertHouse();
    // The garden path from the door, and a tree beside it.
    const HC_POINT path[] = {{0, -1, 0.5f}, {0, -2.5f, 0.5f}, {1.5f, -3.5f, 0.5f}};
    HC_Insert_Polyline(static_cast<int>(std::size(path)), path);
    HC_Insert_Marker(2.5, -2, 0.5);
    OpenSegmentGuard chimney("chimney");
    HC_Set_Color("faces = brown");
    InsertChimney();
}

} // namespace Lumo::HOOPS::detail
