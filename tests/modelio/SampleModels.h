// Small models written by the libraries themselves, for the tests of model files.
#pragma once

#include <string>
#include <vector>

namespace modelio::test {

// A STEP, IGES or BREP file (by the extension): an assembly "bracket" of a red box "base"
// (4 x 2 x 0.5 from the origin) and a blue cylinder "post" (radius 0.5, height 2) standing on
// it at (1, 1, 0.5); BREP has no names or colours, only the two solids.
void WriteCadSample(const std::string& path);

// A mesh file in the Open Asset Import Library's export format `format` ("stl", "glb2",
// "collada", ...) or, for "off", written by hand: two cubes 1 across, each a node of its own
// ("left" red at the origin, "right" green at x = 2) with six quads (triangles for the
// triangle formats).
void WriteMeshSample(const std::string& path, const std::string& format);

// The formats WriteMeshSample writes and the extension of each.
struct MeshFormat {
    std::string extension;
    std::string format;
};
const std::vector<MeshFormat>& MeshFormats();

} // namespace modelio::test
