// Meshes through the Open Asset Import Library: the node tree as nodes, each mesh's points
// welded, the materials' colours on the nodes.
#include "Importers.h"

#include <assimp/Importer.hpp>
#include <assimp/ProgressHandler.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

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
    // The converter frees what it has read of a mesh that only one node names (the scene is
    // the converter's to change): the library's faces alone are a million allocations in a
    // large mesh, freed while the points are welded rather than after.
    Converter(aiScene& scene, const std::string& source, bool yUp)
        : m_scene(scene), m_source(source), m_yUp(yUp), m_named(scene.mNumMeshes, 0) {
        std::set<const aiNode*> seen;
        CountNamed(scene.mRootNode, seen, 0);
    }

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
    aiScene& m_scene;
    const std::string& m_source;
    bool m_yUp;
    std::set<const aiNode*> m_visited;
    std::vector<unsigned> m_named; // how many nodes name each mesh

    // Each node once (Node refuses a tree that refers to itself, and one too deep).
    void CountNamed(const aiNode* node, std::set<const aiNode*>& seen, int depth) {
        if (node == nullptr || depth > kMaxNodeDepth || !seen.insert(node).second) {
            return;
        }
        for (unsigned i = 0; i < node->mNumMeshes; ++i) {
            if (node->mMeshes[i] < m_named.size()) {
                ++m_named[node->mMeshes[i]];
            }
        }
        for (unsigned i = 0; i < node->mNumChildren; ++i) {
            CountNamed(node->mChildren[i], seen, depth + 1);
        }
    }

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
            aiMesh& mesh = *m_scene.mMeshes[index];
            if (std::optional<Mesh> made = Convert(mesh, transform, m_named[index] == 1)) {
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

    // The face list of the faces of 3 corners or more, naming the mesh's vertices (before they
    // are welded), and where each run of faces begins in it. A large mesh is measured and
    // written by several threads, a run each.
    struct FaceList {
        std::vector<int> entries;
        unsigned runs = 1;
        std::vector<std::size_t> at; // where each run's entries begin; runs + 1
    };

    FaceList FacesOf(const aiMesh& from) const {
        const auto kept = [&](const aiFace& face) {
            if (face.mNumIndices > static_cast<unsigned>(std::numeric_limits<int>::max())) {
                throw ModelFormatError(m_source + ": a face has " +
                                       std::to_string(face.mNumIndices) + " corners");
            }
            return face.mNumIndices >= 3 && face.mIndices != nullptr;
        };
        const std::size_t count = from.mNumFaces;
        FaceList list;
        list.runs = ParallelRuns(count);
        const std::size_t run = (count + list.runs - 1) / list.runs;
        list.at.assign(list.runs + 1, 0);
        RunTasks(list.runs, [&](unsigned c) {
            std::size_t length = 0;
            for (std::size_t f = c * run; f < std::min(count, (c + 1) * run); ++f) {
                if (kept(from.mFaces[f])) {
                    length += std::size_t{from.mFaces[f].mNumIndices} + 1;
                }
            }
            list.at[c + 1] = length;
        });
        for (unsigned c = 0; c < list.runs; ++c) {
            list.at[c + 1] += list.at[c];
        }
        list.entries.reserve(list.at[list.runs]);
        AdvisePages(list.entries.data(), list.at[list.runs] * sizeof(int));
        list.entries.resize(list.at[list.runs]);
        RunTasks(list.runs, [&](unsigned c) {
            int* entry = list.entries.data() + list.at[c];
            for (std::size_t f = c * run; f < std::min(count, (c + 1) * run); ++f) {
                const aiFace& face = from.mFaces[f];
                if (!kept(face)) {
                    continue;
                }
                *entry++ = static_cast<int>(face.mNumIndices);
                for (unsigned k = 0; k < face.mNumIndices; ++k) {
                    if (face.mIndices[k] >= from.mNumVertices) {
                        throw ModelFormatError(m_source + ": a face names vertex " +
                                               std::to_string(face.mIndices[k]) + " of a mesh of " +
                                               std::to_string(from.mNumVertices));
                    }
                    *entry++ = static_cast<int>(face.mIndices[k]);
                }
            }
        });
        return list;
    }

    // The face list's vertices to the welded points, a run of faces per task.
    static void ToWelded(FaceList& list, const Welded& welded) {
        RunTasks(list.runs, [&](unsigned c) {
            int* entry = list.entries.data() + list.at[c];
            int* const end = list.entries.data() + list.at[c + 1];
            while (entry != end) {
                int* const last = entry + *entry;
                while (entry != last) {
                    ++entry;
                    *entry = welded[static_cast<std::size_t>(*entry)];
                }
                ++entry;
            }
        });
    }

    // The library's faces of a mesh read (the converter reads them no more).
    static void FreeFaces(aiMesh& mesh) {
        delete[] mesh.mFaces;
        mesh.mFaces = nullptr;
        mesh.mNumFaces = 0;
    }

    // The mesh's points placed and welded as they come (no copy of them unwelded), and its
    // faces of 3 corners or more. Where the mesh is the converter's to free (`own`), the
    // library's faces, once listed, are freed by another thread while the points are welded,
    // its normals (which the converter does not read) serve as the welder's work arrays, and
    // both they and the vertices are freed once welded.
    std::optional<Mesh> Convert(aiMesh& from, const aiMatrix4x4& transform, bool own) const {
        if (from.mVertices == nullptr || from.mNumVertices == 0 || from.mFaces == nullptr) {
            return std::nullopt;
        }
        // Listed first, on every thread, so that freeing them (a million allocations in a
        // large mesh, on one thread) takes no longer than the weld it runs beside.
        FaceList faces;
        std::exception_ptr facesFailed;
        try {
            faces = FacesOf(from);
        } catch (...) {
            facesFailed = std::current_exception();
        }
        std::thread freer;
        if (own && !facesFailed) {
            if (ParallelRuns(from.mNumVertices) > 1) {
                try {
                    freer = std::thread([&from] { FreeFaces(from); });
                } catch (const std::system_error&) {
                    // No thread to be had: they are freed after the weld.
                }
            }
            if (!freer.joinable()) {
                FreeFaces(from);
            }
        }
        // Checked as the welder reads them, not in a pass of its own over every corner.
        const aiMatrix4x4* moved = transform == aiMatrix4x4() ? nullptr : &transform;
        const aiVector3D* const vertices = from.mVertices;
        const auto placed = [this, vertices, moved](std::size_t i) {
            return Place(vertices[i], moved);
        };
        const auto checked = [this, placed](std::size_t i) {
            const HC_POINT p = placed(i);
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
                throw ModelFormatError(m_source + ": a coordinate is infinite or not a number");
            }
            return p;
        };
        static_assert(sizeof(aiVector3D) == 12);
        Welded welded;
        std::exception_ptr weldFailed;
        try {
            const Spare spare = own && from.mNormals != nullptr
                                    ? Spare(from.mNormals, sizeof(aiVector3D) * from.mNumVertices)
                                    : Spare();
            welded = WeldAll(from.mNumVertices, checked, placed, vertices, spare);
        } catch (...) {
            weldFailed = std::current_exception();
        }
        if (freer.joinable()) {
            freer.join();
        }
        // A point that is not finite is named before a face that names no vertex.
        if (weldFailed) {
            std::rethrow_exception(weldFailed);
        }
        if (facesFailed) {
            std::rethrow_exception(facesFailed);
        }
        if (own) {
            delete[] from.mVertices;
            from.mVertices = nullptr;
        }
        if (!faces.entries.empty()) {
            ToWelded(faces, welded);
        }
        if (own) {
            welded.index = Scratch<int>(); // may be in the normals
            welded.share = Scratch<Share>();
            delete[] from.mNormals;
            from.mNormals = nullptr;
        }
        if (faces.entries.empty()) {
            return std::nullopt;
        }
        Mesh mesh;
        mesh.faces = std::move(faces.entries);
        welded.points.shrink_to_fit();
        mesh.points = std::move(welded.points);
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

// Converts the importer's scene, taken from it (and freed here, as it is read).
Model ToModel(Assimp::Importer& importer, const std::string& source, const std::string& extension,
              const ReadOptions& options, const ProgressReport& report) {
    report.Check();
    if (importer.GetScene() == nullptr) {
        throw ModelFormatError(source + ": " + importer.GetErrorString());
    }
    // Taking the scene clears the importer's error text: taken once it is known there is none.
    const std::unique_ptr<aiScene> scene(importer.GetOrphanedScene());
    if (scene->mRootNode == nullptr) {
        throw ModelFormatError(source + ": the file holds no node tree");
    }
    const std::string ext = Lower(extension);
    const bool yUp =
        options.up == Up::Y || (options.up == Up::Auto && (ext == "gltf" || ext == "glb"));
    Model model;
    model.root.name = StemOf(source);
    Converter(*scene, source, yUp).Node(*scene->mRootNode, aiMatrix4x4(), model.root, 0);
    // The converter checked every point and face as it made them.
    CheckMadeModel(model, source, kMaxNodeDepth + 1);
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

// The library's OFF reader makes the points and faces its header counts before it reads them:
// a count of billions in a file of a few bytes takes all the memory there is. Every point and
// every face takes at least a byte of the file, so a count above the file's size is refused.
// Only the first two counts are looked at; a header the check cannot read is the library's to
// refuse.
constexpr std::size_t kOffHeaderLimit = 4096;

void CheckOffHeader(std::string_view head, std::uint64_t fileSize, const std::string& source) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < head.size() && words.size() < 3) {
        const std::size_t end = std::min(head.find('\n', at), head.size());
        std::string_view line = head.substr(at, end - at);
        at = end + 1;
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) {
            line = line.substr(0, hash);
        }
        std::size_t from = 0;
        while (from < line.size() && words.size() < 3) {
            from = line.find_first_not_of(" \t\r", from);
            if (from == std::string_view::npos) {
                break;
            }
            const std::size_t to = std::min(line.find_first_of(" \t\r", from), line.size());
            words.push_back(line.substr(from, to - from));
            from = to;
        }
    }
    // The keyword (OFF, COFF, NOFF, ...) comes first when there is one.
    const std::size_t first = !words.empty() && words[0].ends_with("OFF") ? 1 : 0;
    const char* const kinds[] = {"points", "faces"};
    for (std::size_t i = 0; i < 2 && first + i < words.size(); ++i) {
        const std::string_view word = words[first + i];
        if (word.empty() || word.find_first_not_of("0123456789") != std::string_view::npos) {
            return;
        }
        std::uint64_t count = 0;
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), count);
        if (error == std::errc::result_out_of_range || count > fileSize) {
            throw ModelFormatError(source + ": the OFF header counts " + std::string(word) + " " +
                                   kinds[i] + ", more than a file of " + std::to_string(fileSize) +
                                   " bytes can hold");
        }
    }
}

void CheckBeforeReading(const std::string& path, const std::string& extension) {
    const std::string ext = Lower(extension);
    if (ext != "ply" && ext != "off") {
        return;
    }
    std::ifstream file(path, std::ios::binary);
    std::string head(ext == "ply" ? kPlyHeaderLimit : kOffHeaderLimit, '\0');
    file.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(file.gcount()));
    if (ext == "ply") {
        CheckPlyHeader(head, path);
        return;
    }
    std::error_code failed;
    const std::uintmax_t size = std::filesystem::file_size(path, failed);
    if (!failed) {
        CheckOffHeader(head, size, path);
    }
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
    report.Run([&] { importer.ReadFile(path, kSteps); });
    return ToModel(importer, path, extension, options, report);
}

Model ReadMeshBytes(const void* data, std::size_t size, const std::string& extension,
                    const std::string& source, const ReadOptions& options) {
    if (Lower(extension) == "ply") {
        CheckPlyHeader(
            std::string_view(static_cast<const char*>(data), std::min(size, kPlyHeaderLimit)),
            source);
    } else if (Lower(extension) == "off") {
        CheckOffHeader(
            std::string_view(static_cast<const char*>(data), std::min(size, kOffHeaderLimit)), size,
            source);
    }
    ProgressReport report(options, source, size);
    Assimp::Importer importer;
    ProgressToReport progress(report);
    const HandlerGuard guard(importer, progress);
    importer.ReadFileFromMemory(data, size, kSteps, extension.c_str());
    return ToModel(importer, source, extension, options, report);
}

} // namespace modelio::detail
