// Reading and writing model files by their extension (any case).
#pragma once

#include <modelio/Model.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace modelio {

// Which way is up in the file: as the format says (glTF's Y up, the others' as stored), Y
// (turned to the scene's Z) or Z (kept).
enum class Up { Auto, Y, Z };

struct ReadOptions {
    Up up = Up::Auto;
    // CAD only: the largest distance of the mesh from the surfaces, in model units; by default
    // a thousandth of the model's diagonal.
    std::optional<double> tolerance;
    // Asked as the read goes, as a metafile read asks its hook (done and total in bytes of the
    // file, done estimated from the library's progress); answering false stops the read with
    // hoops::MetafileInterrupted.
    hoops::MetafileProgressHook progress;
};

// True for an extension ReadModel takes: .step .stp .iges .igs .brep .stl .obj .ply .off .gltf
// .glb .3mf .dae .fbx.
MODELIO_API bool IsModelPath(std::string_view path);
// True for an extension WriteModel takes: .glb .gltf .stl .obj .ply.
MODELIO_API bool IsExportPath(std::string_view path);

// Reads the file into a checked model named after the file. Throws ModelFileUnreadable,
// ModelFormatError or hoops::MetafileInterrupted; nothing the libraries print reaches stdout.
MODELIO_API Model ReadModel(const std::string& path, const ReadOptions& options = {});
// A mesh format's bytes in memory (extension without its dot, e.g. "stl"), as ReadModel reads
// its file; `source` names it in errors.
MODELIO_API Model ReadModelBytes(const void* data, std::size_t size, const std::string& extension,
                                 const std::string& source, const ReadOptions& options = {});

// Writes the shells in the segment and below, each with the faces colour it inherits, by the
// path's extension. The file (and a .gltf's .bin or an .obj's .mtl beside it) is replaced by
// the rules of hoops::WriteFileReplacing. Throws std::invalid_argument for an extension it
// does not write or a segment with no shells, std::runtime_error naming the path when the
// file cannot be written.
MODELIO_API void WriteModel(HC_KEY segment, const std::string& path);

} // namespace modelio
