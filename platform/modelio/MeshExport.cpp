// Shells out to mesh files through the Open Asset Import Library's exporters: one node per
// segment, the faces as triangles, one material per colour the faces inherit.
#include <modelio/ModelFiles.h>
#include <render/Triangles.h>

#include <assimp/Exporter.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <tuple>

namespace modelio {

namespace {

namespace fs = std::filesystem;

// Faces without a colour are drawn light gray; so are they written.
constexpr hoops::Rgb kDefaultFace{0.75f, 0.75f, 0.75f};

// The extension is compared with text that FormatOf has put in lower case, so entries must be
// lower case and without the dot. The exporter is the id Assimp knows the format by. WriteModel's
// error text lists the extensions by hand and has to change with the table.
struct Format {
    std::string_view extension;
    const char* exporter;
    bool yUp; // the format's up is Y: the scene's Z up is turned to it
};
constexpr Format kFormats[] = {{"glb", "glb2", true},
                               {"gltf", "gltf2", true},
                               {"stl", "stlb", false},
                               {"obj", "obj", false},
                               {"ply", "plyb", false}};

// Takes what follows the last dot, so "part.GLB" gives ".GLB", then "GLB", then "glb". Null when
// nothing matches, as for a name with no extension. The pointer is into the static table and stays
// valid.
const Format* FormatOf(const std::string& path) {
    std::string extension = fs::path(path).extension().string();
    if (!extension.empty()) {
        extension.erase(0, 1);
    }
    // The lambda takes unsigned char because tolower is undefined for negative values, which a
    // plain char outside ASCII can have.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const Format& format : kFormats) {
        if (extension == format.extension) {
            return &format;
        }
    }
    return nullptr;
}

using ColorKey = std::tuple<float, float, float>;

// Works in two steps: Node() walks the segments, gathering meshes and materials here, and returns
// a tree that names meshes by index; Finish() then gives both lists to the scene in the same
// order. The indices hold only because the lists grow at the end and are not reordered.
class SceneBuilder {
public:
    explicit SceneBuilder(bool yUp) : m_yUp(yUp) {}

    // The segment's node and those below it; shells with the colour they inherit.
    std::unique_ptr<aiNode> Node(HC_KEY segment, const std::string& name, hoops::Rgb face) {
        // The colour is passed by value, so a segment's own colour reaches its shells and the
        // segments below it but not its siblings.
        if (const std::optional<hoops::Rgb> own = hoops::SegmentColor(segment, "faces")) {
            face = *own;
        }
        auto node = std::make_unique<aiNode>(name);
        std::vector<unsigned> meshes;
        std::vector<std::unique_ptr<aiNode>> children;
        for (const hoops::Entity& entity : hoops::ShowContents(segment)) {
            if (entity.type == hoops::Entity::Type::Segment) {
                children.push_back(Node(entity.key, entity.name, face));
            } else if (entity.type == hoops::Entity::Type::Shell) {
                if (std::optional<unsigned> mesh = Mesh(hoops::ShowGeometry(entity.key), face)) {
                    meshes.push_back(*mesh);
                }
            }
        }
        // Segments with no shells below them have nothing to write.
        std::erase_if(children, [](const std::unique_ptr<aiNode>& child) { return !child; });
        // Null tells the caller to drop this segment. It spreads upward: a parent whose children
        // were all dropped, and which has no mesh of its own, is dropped too.
        if (meshes.empty() && children.empty()) {
            return nullptr;
        }
        if (!meshes.empty()) {
            node->mNumMeshes = static_cast<unsigned>(meshes.size());
            node->mMeshes = new unsigned[meshes.size()];
            std::copy(meshes.begin(), meshes.end(), node->mMeshes);
        }
        if (!children.empty()) {
            node->mNumChildren = static_cast<unsigned>(children.size());
            node->mChildren = new aiNode*[children.size()];
            for (std::size_t i = 0; i < children.size(); ++i) {
                // The parent link is a plain back pointer. Ownership goes the other way: once
                // released into mChildren, the child is deleted by its parent's destructor.
                children[i]->mParent = node.get();
                node->mChildren[i] = children[i].release();
            }
        }
        return node;
    }

    // Hands the meshes and materials to the scene, which frees them.
    void Finish(aiScene& scene) {
        if (m_materials.empty()) {
            MaterialFor(kDefaultFace); // every scene has a material
        }
        // Releasing leaves null pointers in the builder's lists, so this can be called only once,
        // after the whole tree is built.
        scene.mNumMeshes = static_cast<unsigned>(m_meshes.size());
        scene.mMeshes = new aiMesh*[m_meshes.size()];
        for (std::size_t i = 0; i < m_meshes.size(); ++i) {
            scene.mMeshes[i] = m_meshes[i].release();
        }
        scene.mNumMaterials = static_cast<unsigned>(m_materials.size());
        scene.mMaterials = new aiMaterial*[m_materials.size()];
        for (std::size_t i = 0; i < m_materials.size(); ++i) {
            scene.mMaterials[i] = m_materials[i].release();
        }
    }

    bool Empty() const { return m_meshes.empty(); }

private:
    bool m_yUp;
    std::vector<std::unique_ptr<aiMesh>> m_meshes;
    std::vector<std::unique_ptr<aiMaterial>> m_materials;
    // Keyed by the exact float values: two colours that differ in the last bit get a material
    // each.
    std::map<ColorKey, unsigned> m_materialOf;

    // Gives the index of the colour's material, making it on first use. Shells of one colour share
    // a material even when they lie in different segments.
    unsigned MaterialFor(const hoops::Rgb& c) {
        const ColorKey key{c.r, c.g, c.b};
        if (const auto found = m_materialOf.find(key); found != m_materialOf.end()) {
            return found->second;
        }
        auto material = std::make_unique<aiMaterial>();
        // Named before it is added, so the number in the name is the material's own index: the
        // first is "colour 0".
        const aiString name("colour " + std::to_string(m_materials.size()));
        material->AddProperty(&name, AI_MATKEY_NAME);
        const aiColor3D diffuse(c.r, c.g, c.b);
        material->AddProperty(&diffuse, 1, AI_MATKEY_COLOR_DIFFUSE);
        // The same colour goes in under both keys, as glTF materials are described by a base
        // colour and OBJ ones by a diffuse colour.
        const aiColor4D base(c.r, c.g, c.b, 1);
        material->AddProperty(&base, 1, AI_MATKEY_BASE_COLOR);
        m_materials.push_back(std::move(material));
        const auto index = static_cast<unsigned>(m_materials.size() - 1);
        m_materialOf.emplace(key, index);
        return index;
    }

    // Returns the new mesh's index for the node to name, or nothing when the shell yields no
    // triangles.
    std::optional<unsigned> Mesh(const hoops::Geometry& shell, const hoops::Rgb& face) {
        const hoops::render::ShellTriangles made =
            hoops::render::TriangulateShell(shell.points, shell.faces);
        if (made.triangles.empty()) {
            return std::nullopt;
        }
        auto mesh = std::make_unique<aiMesh>();
        mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
        mesh->mNumVertices = static_cast<unsigned>(made.points.size());
        mesh->mVertices = new aiVector3D[made.points.size()];
        for (std::size_t i = 0; i < made.points.size(); ++i) {
            const HC_POINT& p = made.points[i];
            // A quarter turn about X: the point (1, 2, 3) becomes (1, 3, -2), which the importer's
            // Place() turns back. Being a rotation and not a mirroring, it leaves the triangles'
            // winding as it was.
            mesh->mVertices[i] = m_yUp ? aiVector3D(p.x, p.z, -p.y) : aiVector3D(p.x, p.y, p.z);
        }
        // The list is flat, three point indices to a triangle: 12 entries make 4 faces, and face 2
        // takes entries 6 to 8.
        const std::size_t triangles = made.triangles.size() / 3;
        mesh->mNumFaces = static_cast<unsigned>(triangles);
        mesh->mFaces = new aiFace[triangles];
        for (std::size_t t = 0; t < triangles; ++t) {
            aiFace& f = mesh->mFaces[t];
            f.mNumIndices = 3;
            f.mIndices = new unsigned[3];
            std::copy_n(&made.triangles[3 * t], 3, f.mIndices);
        }
        // Asked for only now, so a colour borne by empty shells alone adds no material.
        mesh->mMaterialIndex = MaterialFor(face);
        m_meshes.push_back(std::move(mesh));
        return static_cast<unsigned>(m_meshes.size() - 1);
    }
};

// A folder of its own for the exporter's files, removed when done.
class ScratchFolder {
public:
    ScratchFolder() {
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const fs::path candidate =
                fs::temp_directory_path() / ("lumo-export-" + std::to_string(random()));
            // False means the folder already exists, perhaps another export's, so a new number is
            // tried. Other failures throw from here.
            if (fs::create_directory(candidate)) {
                m_path = candidate;
                return;
            }
        }
        throw std::runtime_error("cannot make a scratch folder in " +
                                 fs::temp_directory_path().string());
    }
    // The error_code form does not throw on a file that cannot be removed, which matters when an
    // exception is already unwinding the stack.
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

// Binary mode keeps line ends and mesh data byte for byte on Windows.
std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace

void WriteModel(HC_KEY segment, const std::string& path) {
    const Format* format = FormatOf(path);
    if (!format) {
        throw std::invalid_argument("cannot write the model \"" + path +
                                    "\": the extension is none of .glb .gltf .stl .obj .ply");
    }
    SceneBuilder builder(format->yUp);
    aiScene scene;
    // The root node is named after the file without its extension, and light gray is what shells
    // get when no segment above them sets a face colour.
    std::unique_ptr<aiNode> root =
        builder.Node(segment, fs::path(path).stem().string(), kDefaultFace);
    if (!root || builder.Empty()) {
        throw std::invalid_argument("cannot write the model \"" + path +
                                    "\": the scene holds no faces");
    }
    delete scene.mRootNode;
    // From here the scene owns the tree, and its destructor frees it with the meshes and
    // materials, also when the export throws.
    scene.mRootNode = root.release();
    builder.Finish(scene);

    // Exported whole into a scratch folder, under the target's own name (a .gltf or an .obj
    // names its .bin or .mtl by it); then each file replaces its target, the main one last.
    const ScratchFolder scratch;
    const fs::path target(path);
    const fs::path written = scratch.Path() / target.filename();
    Assimp::Exporter exporter;
    if (exporter.Export(&scene, format->exporter, written.string()) != AI_SUCCESS) {
        throw std::runtime_error("cannot write the model \"" + path +
                                 "\": " + exporter.GetErrorString());
    }
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(scratch.Path())) {
        // Directory order is unspecified, so the main file is left out here and appended after the
        // loop. The paths compare equal because both are built from the scratch path.
        if (entry.path() != written) {
            files.push_back(entry.path());
        }
    }
    files.push_back(written);
    for (const fs::path& file : files) {
        // For a bare file name the parent path is empty and the result stays relative to the
        // current folder.
        hoops::WriteFileReplacing((target.parent_path() / file.filename()).string(), Bytes(file),
                                  "model");
    }
}

} // namespace modelio
