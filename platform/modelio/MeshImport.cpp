// Meshes through the Open Asset Import Library: the node tree as nodes, each mesh's points
// welded, the materials' colours on the nodes.
#include "Importers.h"

#include <assimp/Importer.hpp>
#include <assimp/ProgressHandler.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <string_view>

namespace modelio::detail {

namespace {

// The Importer's own limit on nesting is none; the graphics system's is its segment depth.
constexpr int kMaxNodeDepth = 200;

class ProgressToReport : public Assimp::ProgressHandler {
public:
    explicit ProgressToReport(ProgressReport& report) : m_report(report) {}
    bool Update(float percentage) override {
        return m_report.Working(percentage < 0 ? 0 : std::min(1.0f, percentage));
    }

private:
    ProgressReport& m_report;
};

// Gives the importer the handler for as long as it lives; the importer must not delete it.
class HandlerGuard {
public:
    HandlerGuard(Assimp::Importer& importer, Assimp::ProgressHandler& handler)
        : m_importer(importer) {
        m_importer.SetProgressHandler(&handler);
    }
    ~HandlerGuard() { m_importer.SetProgressHandler(nullptr); }
    HandlerGuard(const HandlerGuard&) = delete;
    HandlerGuard& operator=(const HandlerGuard&) = delete;

private:
    Assimp::Importer& m_importer;
};

// Only the library's check of indices and counts. Its sorting by primitive type is not run:
// the converter keeps faces of three corners or more and leaves points and lines out itself,
// and that step (5.2) reads out of bounds on a face of no corners, which its PLY reader makes
// of a face list entry of count 0.
constexpr unsigned kSteps = aiProcess_ValidateDataStructure;

std::optional<hoops::Rgb> ColorOf(const aiMaterial& material) {
    aiString name;
    if (material.Get(AI_MATKEY_NAME, name) == AI_SUCCESS &&
        std::string(name.C_Str()) == AI_DEFAULT_MATERIAL_NAME) {
        return std::nullopt; // made by the importer for a file without materials
    }
    aiColor4D base;
    aiColor3D diffuse;
    hoops::Rgb rgb;
    if (material.Get(AI_MATKEY_BASE_COLOR, base) == AI_SUCCESS) {
        rgb = {base.r, base.g, base.b};
    } else if (material.Get(AI_MATKEY_COLOR_DIFFUSE, diffuse) == AI_SUCCESS) {
        rgb = {diffuse.r, diffuse.g, diffuse.b};
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(rgb.r) || !std::isfinite(rgb.g) || !std::isfinite(rgb.b)) {
        return std::nullopt;
    }
    const auto level = [](float f) { return std::clamp(f, 0.0f, 1.0f); };
    return hoops::Rgb{level(rgb.r), level(rgb.g), level(rgb.b)};
}

class Converter {
public:
    Converter(const aiScene& scene, const std::string& source, bool yUp)
        : m_scene(scene), m_source(source), m_yUp(yUp) {}

    void Node(const aiNode& from, const aiMatrix4x4& above, modelio::Node& into, int depth) {
        if (!m_visited.insert(&from).second) {
            throw ModelFormatError(m_source + ": the node tree refers to itself (node \"" +
                                   std::string(from.mName.C_Str()) + "\")");
        }
        if (depth > kMaxNodeDepth) {
            throw ModelFormatError(m_source + ": the nodes nest deeper than " +
                                   std::to_string(kMaxNodeDepth) + " levels");
        }
        const aiMatrix4x4 transform = above * from.mTransformation;
        Meshes(from, transform, into);
        for (unsigned i = 0; i < from.mNumChildren; ++i) {
            const aiNode* child = from.mChildren[i];
            if (child == nullptr) {
                throw ModelFormatError(m_source + ": a node has a missing child");
            }
            modelio::Node node;
            node.name = child->mName.C_Str();
            Node(*child, transform, node, depth + 1);
            into.children.push_back(std::move(node));
        }
    }

private:
    const aiScene& m_scene;
    const std::string& m_source;
    bool m_yUp;
    std::set<const aiNode*> m_visited;

    // The node's meshes, by material: one material's colour goes on the node, several make a
    // child node each.
    void Meshes(const aiNode& from, const aiMatrix4x4& transform, modelio::Node& into) {
        std::map<unsigned, std::vector<Mesh>> byMaterial;
        for (unsigned i = 0; i < from.mNumMeshes; ++i) {
            const unsigned index = from.mMeshes[i];
            if (index >= m_scene.mNumMeshes || m_scene.mMeshes[index] == nullptr) {
                throw ModelFormatError(m_source + ": a node names mesh " + std::to_string(index) +
                                       " of " + std::to_string(m_scene.mNumMeshes));
            }
            const aiMesh& mesh = *m_scene.mMeshes[index];
            if (std::optional<Mesh> made = Convert(mesh, transform)) {
                byMaterial[mesh.mMaterialIndex].push_back(std::move(*made));
            }
        }
        if (byMaterial.size() == 1) {
            auto& [material, meshes] = *byMaterial.begin();
            into.color = Color(material);
            into.meshes = std::move(meshes);
            return;
        }
        for (auto& [material, meshes] : byMaterial) {
            modelio::Node part;
            part.name = MaterialName(material);
            part.color = Color(material);
            part.meshes = std::move(meshes);
            into.children.push_back(std::move(part));
        }
    }

    std::optional<hoops::Rgb> Color(unsigned material) const {
        if (material >= m_scene.mNumMaterials || m_scene.mMaterials[material] == nullptr) {
            return std::nullopt;
        }
        return ColorOf(*m_scene.mMaterials[material]);
    }

    std::string MaterialName(unsigned material) const {
        aiString name;
        if (material < m_scene.mNumMaterials && m_scene.mMaterials[material] != nullptr &&
            m_scene.mMaterials[material]->Get(AI_MATKEY_NAME, name) == AI_SUCCESS &&
            name.length > 0) {
            return name.C_Str();
        }
        return "material " + std::to_string(material);
    }

    // `transform` is null for exactly the identity: the common case, and millions of products.
    HC_POINT Place(const aiVector3D& v, const aiMatrix4x4* transform) const {
        const aiVector3D p = transform != nullptr ? *transform * v : v;
        if (m_yUp) {
            return HC_POINT{p.x, -p.z, p.y}; // Y up to Z up: a quarter turn about X
        }
        return HC_POINT{p.x, p.y, p.z};
    }

    // The mesh's points placed and welded as they come (no copy of them unwelded), and its
    // faces of 3 corners or more.
    std::optional<Mesh> Convert(const aiMesh& from, const aiMatrix4x4& transform) const {
        if (from.mVertices == nullptr || from.mNumVertices == 0 || from.mFaces == nullptr) {
            return std::nullopt;
        }
        // Checked as the welder reads them, not in a pass of its own over every corner.
        const aiMatrix4x4* moved = transform == aiMatrix4x4() ? nullptr : &transform;
        const auto placed = [&](std::size_t i) {
            const HC_POINT p = Place(from.mVertices[i], moved);
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
                throw ModelFormatError(m_source + ": a coordinate is infinite or not a number");
            }
            return p;
        };
        std::vector<int> welded;
        std::vector<HC_POINT> points = WeldAll(from.mNumVertices, placed, welded);
        Mesh mesh;
        mesh.faces.reserve(4 * static_cast<std::size_t>(from.mNumFaces));
        for (unsigned f = 0; f < from.mNumFaces; ++f) {
            const aiFace& face = from.mFaces[f];
            if (face.mNumIndices < 3 || face.mIndices == nullptr) {
                continue;
            }
            mesh.faces.push_back(static_cast<int>(face.mNumIndices));
            for (unsigned k = 0; k < face.mNumIndices; ++k) {
                if (face.mIndices[k] >= from.mNumVertices) {
                    throw ModelFormatError(m_source + ": a face names vertex " +
                                           std::to_string(face.mIndices[k]) + " of a mesh of " +
                                           std::to_string(from.mNumVertices));
                }
                mesh.faces.push_back(welded[face.mIndices[k]]);
            }
        }
        if (mesh.faces.empty()) {
            return std::nullopt;
        }
        points.shrink_to_fit();
        mesh.points = std::move(points);
        return mesh;
    }
};

std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

Model ToModel(const aiScene* scene, Assimp::Importer& importer, const std::string& source,
              const std::string& extension, const ReadOptions& options,
              const ProgressReport& report) {
    report.Check();
    if (scene == nullptr) {
        throw ModelFormatError(source + ": " + importer.GetErrorString());
    }
    if (scene->mRootNode == nullptr) {
        throw ModelFormatError(source + ": the file holds no node tree");
    }
    const std::string ext = Lower(extension);
    const bool yUp =
        options.up == Up::Y || (options.up == Up::Auto && (ext == "gltf" || ext == "glb"));
    Model model;
    model.root.name = StemOf(source);
    Converter(*scene, source, yUp).Node(*scene->mRootNode, aiMatrix4x4(), model.root, 0);
    CheckModel(model, source, kMaxNodeDepth + 1);
    return model;
}

// The library's PLY reader does not return from some headers that do not end well (one with
// no end_header line, one with a NUL in a line): refused before it sees them. A header is lines
// of text, a few hundred bytes, up to a line "end_header"; a megabyte without it is no PLY file.
constexpr std::size_t kPlyHeaderLimit = std::size_t{1} << 20;

void CheckPlyHeader(std::string_view head, const std::string& source) {
    std::size_t at = 0;
    while (at < head.size()) {
        const std::size_t end = std::min(head.find('\n', at), head.size());
        std::string_view line = head.substr(at, end - at);
        for (char c : line) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 && c != '\r' && c != '\t') {
                throw ModelFormatError(source + ": the PLY header holds a control character");
            }
        }
        while (!line.empty() &&
               (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
            line.remove_suffix(1);
        }
        if (line == "end_header") {
            return;
        }
        at = end + 1;
    }
    throw ModelFormatError(source + ": the PLY header has no end_header line");
}

void CheckBeforeReading(const std::string& path, const std::string& extension) {
    if (Lower(extension) != "ply") {
        return;
    }
    std::ifstream file(path, std::ios::binary);
    std::string head(kPlyHeaderLimit, '\0');
    file.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(file.gcount()));
    CheckPlyHeader(head, path);
}

} // namespace

Model ReadMeshFile(const std::string& path, const ReadOptions& options, std::uint64_t size) {
    const std::size_t dot = path.find_last_of('.');
    const std::string extension = dot == std::string::npos ? "" : path.substr(dot + 1);
    CheckBeforeReading(path, extension);
    ProgressReport report(options, path, size);
    Assimp::Importer importer;
    ProgressToReport progress(report);
    const HandlerGuard guard(importer, progress);
    const aiScene* scene = nullptr;
    report.Run([&] { scene = importer.ReadFile(path, kSteps); });
    return ToModel(scene, importer, path, extension, options, report);
}

Model ReadMeshBytes(const void* data, std::size_t size, const std::string& extension,
                    const std::string& source, const ReadOptions& options) {
    if (Lower(extension) == "ply") {
        CheckPlyHeader(
            std::string_view(static_cast<const char*>(data), std::min(size, kPlyHeaderLimit)),
            source);
    }
    ProgressReport report(options, source, size);
    Assimp::Importer importer;
    ProgressToReport progress(report);
    const HandlerGuard guard(importer, progress);
    const aiScene* scene = importer.ReadFileFromMemory(data, size, kSteps, extension.c_str());
    return ToModel(scene, importer, source, extension, options, report);
}

} // namespace modelio::detail
