// Model files read into models and segments: sample files that the libraries themselves wrote,
// real files from Debian's package of test models where it is installed, and bad files.
#include "SampleModels.h"
#include "TestPlatform.h"

#include <hoops/HoopsSystem.h>
#include <modelio/ModelFiles.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <tuple>

namespace modelio::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class ModelFiles : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        hoops::Reset();
        dir = testplatform::MakeScratchFolder("modelio");
    }
    void TearDown() override {
        hoops::Reset();
        fs::remove_all(dir);
    }
    std::string file(const std::string& name) const { return (dir / name).string(); }
    std::string write(const std::string& name, const std::string& bytes) const {
        std::ofstream(file(name), std::ios::binary) << bytes;
        return file(name);
    }
};

// Calls visit(node, depth) for the node and every node below it.
void eachNode(const Node& node, const std::function<void(const Node&)>& visit) {
    visit(node);
    for (const Node& child : node.children)
        eachNode(child, visit);
}

const Node* findNode(const Node& root, const std::string& name) {
    const Node* found = nullptr;
    eachNode(root, [&](const Node& node) {
        if (!found && node.name == name)
            found = &node;
    });
    return found;
}

std::size_t triangleCount(const Node& root) {
    std::size_t n = 0;
    eachNode(root, [&](const Node& node) {
        for (const Mesh& mesh : node.meshes)
            for (std::size_t i = 0; i < mesh.faces.size();
                 i += std::size_t(std::abs(mesh.faces[i])) + 1)
                n += std::size_t(std::abs(mesh.faces[i])) - 2;
    });
    return n;
}

void expectColor(const Node& node, float r, float g, float b) {
    ASSERT_TRUE(node.color) << node.name;
    EXPECT_NEAR(node.color->r, r, 1e-3) << node.name;
    EXPECT_NEAR(node.color->g, g, 1e-3) << node.name;
    EXPECT_NEAR(node.color->b, b, 1e-3) << node.name;
}

TEST_F(ModelFiles, AStepAssemblyKeepsItsTreeNamesColoursAndEdges) {
    {
        WriteCadSample(file("sample.step"));
        const Model model = ReadModel(file("sample.step"));
        EXPECT_EQ(model.root.name, "sample");
        ASSERT_EQ(model.root.children.size(), 1u);
        EXPECT_EQ(model.root.children[0].name, "bracket");
        ASSERT_TRUE(model.root.lineColor); // black feature edges
        const Node* base = findNode(model.root, "base");
        const Node* post = findNode(model.root, "post");
        ASSERT_TRUE(base && post);
        expectColor(*base, 1, 0, 0);
        expectColor(*post, 0, 0, 1);
        EXPECT_TRUE(base->edgesAsLines);
        // A box has 12 edges; a cylinder its two circles (its seam is no feature).
        EXPECT_EQ(base->lines.size(), 12u);
        EXPECT_EQ(post->lines.size(), 2u);
        // The post stands on the base: its points are placed by the assembly.
        float lowest = 1e9f, highest = -1e9f;
        for (const HC_POINT& p : post->meshes.at(0).points) {
            lowest = std::min(lowest, p.z);
            highest = std::max(highest, p.z);
        }
        EXPECT_FLOAT_EQ(lowest, 0.5f);
        EXPECT_FLOAT_EQ(highest, 2.5f);
    }
}

// IGES has no assemblies: the solids come as one part, their colours on their faces.
TEST_F(ModelFiles, AnIgesFileKeepsItsFaceColoursAndEdges) {
    WriteCadSample(file("sample.igs"));
    const Model model = ReadModel(file("sample.igs"));
    std::map<std::tuple<float, float, float>, std::size_t> colours;
    std::size_t lines = 0;
    eachNode(model.root, [&](const Node& node) {
        lines += node.lines.size();
        if (node.color && !node.meshes.empty())
            ++colours[{node.color->r, node.color->g, node.color->b}];
    });
    EXPECT_EQ(colours.count({1.0f, 0.0f, 0.0f}), 1u);
    EXPECT_EQ(colours.count({0.0f, 0.0f, 1.0f}), 1u);
    EXPECT_GE(lines, 14u);
}

TEST_F(ModelFiles, CadMeshesFollowTheToleranceAndSharePointsAcrossFaces) {
    WriteCadSample(file("sample.brep"));
    const Model coarse = ReadModel(file("sample.brep"), ReadOptions{Up::Auto, 0.1, {}});
    const Model fine = ReadModel(file("sample.brep"), ReadOptions{Up::Auto, 0.001, {}});
    EXPECT_GT(triangleCount(fine.root), 3 * triangleCount(coarse.root) / 2);
    // The box's 8 corners are shared by its 6 faces, not repeated for each.
    WriteCadSample(file("sample.step"));
    const Model assembly = ReadModel(file("sample.step"));
    const Node* box = findNode(assembly.root, "base");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->meshes.at(0).points.size(), 8u);
    EXPECT_EQ(box->meshes.at(0).faces.size(), 12u * 4);
}

TEST_F(ModelFiles, EveryMeshFormatLoadsWithItsNodesAndWeldedPoints) {
    for (const MeshFormat& format : MeshFormats()) {
        SCOPED_TRACE(format.extension);
        const std::string path = file("cubes." + format.extension);
        WriteMeshSample(path, format.format);
        const Model model = ReadModel(path);
        // STL and PLY hold one mesh and no nodes; OFF is written with one cube.
        const std::size_t cubes = format.extension == "off" ? 1 : 2;
        const bool nodes =
            format.extension != "off" && format.extension != "stl" && format.extension != "ply";
        std::size_t meshes = 0;
        std::size_t points = 0;
        eachNode(model.root, [&](const Node& node) {
            for (const Mesh& mesh : node.meshes) {
                points += mesh.points.size();
                ++meshes;
            }
        });
        EXPECT_EQ(points, 8 * cubes); // welded, whatever the format repeats
        EXPECT_EQ(meshes, nodes ? 2u : 1u);
        EXPECT_EQ(triangleCount(model.root), 12u * cubes);
    }
}

TEST_F(ModelFiles, GltfNamesAndColoursComeThroughAndYUpTurnsToZUp) {
    WriteMeshSample(file("cubes.glb"), "glb2");
    const Model model = ReadModel(file("cubes.glb"));
    const Node* left = findNode(model.root, "left");
    const Node* right = findNode(model.root, "right");
    ASSERT_TRUE(left && right);
    expectColor(*left, 1, 0, 0);
    expectColor(*right, 0, 1, 0);
    // The file's y from 0 to 1 is the scene's z; its z from 0 to 1 the scene's -y.
    for (const HC_POINT& p : left->meshes.at(0).points) {
        EXPECT_TRUE(p.z == 0 || p.z == 1);
        EXPECT_TRUE(p.y == 0 || p.y == -1);
    }
    const Model kept = ReadModel(file("cubes.glb"), ReadOptions{Up::Z, std::nullopt, {}});
    for (const HC_POINT& p : findNode(kept.root, "left")->meshes.at(0).points)
        EXPECT_GE(p.y, 0);
}

TEST_F(ModelFiles, NamesBecomeValidAndUniqueSegmentNames) {
    Model model;
    model.root.name = "part";
    // 199 bytes, then a two-byte character that the 200-byte limit would cut.
    const std::string longName = std::string(199, 'n') + "\xc3\xa9 and more";
    for (const std::string& name :
         std::vector<std::string>{"a/b", "", ".", "x", "x", "tab\there", longName}) {
        Node node;
        node.name = name;
        node.lines.push_back({{0, 0, 0}, {1, 0, 0}});
        model.root.children.push_back(node);
    }
    const HC_KEY owner = HC_Create_Segment("/owner");
    HC_Create_Segment("/owner/part");
    const HC_KEY key = InsertModel(model, owner);
    std::vector<std::string> names;
    for (const hoops::Entity& e : hoops::ShowContents(key))
        names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"a_b", "unnamed", "_", "x", "x 2", "tab_here",
                                               std::string(199, 'n')}));
    EXPECT_EQ(hoops::ShowContents(owner).back().name, "part 2");
    EXPECT_EQ(hoops::OpenDepth(), 0);
}

// Entries of no corner, one (a point) or two (a line) in a face list make no face; the one
// of no corner once crashed the read. The faces around them keep their corners.
TEST_F(ModelFiles, FaceEntriesOfFewerThanThreeCornersAreLeftOut) {
    const std::string ply = "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\n"
                            "property float y\nproperty float z\nelement face 4\n"
                            "property list uchar int vertex_indices\nend_header\n"
                            "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0\n3 0 1 2\n2 1 3\n1 3\n";
    const Model model = ReadModel(write("sparse.ply", ply));
    EXPECT_EQ(triangleCount(model.root), 1u);
    const Model mixed = ReadModel(write("mixed.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n"
                                                     "l 1 4\np 4\nf 1 2 4 3\n"));
    EXPECT_EQ(triangleCount(mixed.root), 2u);
}

// Large enough to be welded on several threads: every point of a 400 x 400 grid twice (once
// as -0 where it is 0), each pair a face's corners.
TEST_F(ModelFiles, WeldingKeepsOnePointPerPositionAndEveryFaceItsCorners) {
    Mesh mesh;
    for (int copy = 0; copy < 2; ++copy)
        for (int i = 0; i < 400 * 400; ++i) {
            const float x = static_cast<float>(i % 400);
            mesh.points.push_back({copy == 1 && x == 0 ? -0.0f : x, float(i / 400), 0});
        }
    for (int i = 0; i + 1 < 400 * 400; i += 2)
        mesh.faces.insert(mesh.faces.end(), {3, i, 160000 + i + 1, 160000 + i});
    const Mesh before = mesh;
    WeldPoints(mesh);
    EXPECT_EQ(mesh.points.size(), 160000u);
    ASSERT_EQ(mesh.faces.size(), before.faces.size());
    for (std::size_t i = 0; i < mesh.faces.size(); i += 4) {
        for (std::size_t k = 1; k <= 3; ++k) {
            const HC_POINT& was = before.points[std::size_t(before.faces[i + k])];
            const HC_POINT& is = mesh.points.at(std::size_t(mesh.faces[i + k]));
            ASSERT_TRUE(was.x == is.x && was.y == is.y && was.z == is.z) << "face " << i / 4;
        }
    }
}

// A binary STL of a grid of n x n squares, two triangles each, as a soup.
std::string gridSoup(int n, std::vector<HC_POINT>& corners) {
    std::string bytes(80, '\0');
    const auto put = [&](const void* data, std::size_t size) {
        bytes.append(static_cast<const char*>(data), size);
    };
    const std::uint32_t triangles = 2U * std::uint32_t(n) * std::uint32_t(n);
    put(&triangles, 4);
    const auto triangle = [&](std::initializer_list<HC_POINT> points) {
        const float normal[3] = {0, 0, 1};
        put(normal, 12);
        for (const HC_POINT& p : points) {
            corners.push_back(p);
            put(&p, 12);
        }
        put("\0\0", 2);
    };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const float x = float(i), y = float(j);
            triangle({{x, y, 0}, {x + 1, y, 0}, {x + 1, y + 1, 0}});
            triangle({{x, y, 0}, {x + 1, y + 1, 0}, {x, y + 1, 0}});
        }
    return bytes;
}

// Large enough for the threads: the points welded on several, the face list written by
// several, and the model's meshes handed to the graphics system as they are.
TEST_F(ModelFiles, ALargeSoupKeepsEveryCornerAndGoesIntoTheSceneWhole) {
    std::vector<HC_POINT> corners;
    const std::string bytes = gridSoup(300, corners); // 540,000 corners
    Model model = ReadModelBytes(bytes.data(), bytes.size(), "stl", "grid.stl");
    const Mesh* mesh = nullptr;
    eachNode(model.root, [&](const Node& node) {
        if (!node.meshes.empty())
            mesh = &node.meshes.front();
    });
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->points.size(), 301u * 301u);
    ASSERT_EQ(mesh->faces.size(), corners.size() / 3 * 4);
    for (std::size_t f = 0; f < corners.size() / 3; ++f) {
        ASSERT_EQ(mesh->faces[4 * f], 3) << "face " << f;
        for (std::size_t k = 0; k < 3; ++k) {
            const HC_POINT& was = corners[3 * f + k];
            const HC_POINT& is = mesh->points.at(std::size_t(mesh->faces[4 * f + 1 + k]));
            ASSERT_TRUE(was.x == is.x && was.y == is.y && was.z == is.z) << "face " << f;
        }
    }
    const Mesh expected = *mesh;
    const HC_KEY key = InsertModel(std::move(model), HC_Create_Segment("/owner"));
    std::vector<hoops::Geometry> shells;
    std::function<void(HC_KEY)> collect = [&](HC_KEY segment) {
        for (const hoops::Entity& e : hoops::ShowContents(segment)) {
            if (e.type == hoops::Entity::Type::Segment)
                collect(e.key);
            else if (e.type == hoops::Entity::Type::Shell)
                shells.push_back(hoops::ShowGeometry(e.key));
        }
    };
    collect(key);
    ASSERT_EQ(shells.size(), 1u);
    EXPECT_EQ(shells[0].faces, expected.faces);
    ASSERT_EQ(shells[0].points.size(), expected.points.size());
    EXPECT_EQ(std::memcmp(shells[0].points.data(), expected.points.data(),
                          expected.points.size() * sizeof(HC_POINT)),
              0);

    // A coordinate that is not a number, far into the file, is refused all the same.
    std::string bad = bytes;
    const float nan = std::nanf("");
    std::memcpy(&bad[84 + 50 * 170000 + 12 + 4], &nan, 4); // triangle 170,000: its first y
    try {
        ReadModelBytes(bad.data(), bad.size(), "stl", "bad.stl");
        ADD_FAILURE() << "read bad.stl";
    } catch (const ModelFormatError& e) {
        EXPECT_THAT(e.what(), HasSubstr("bad.stl: a coordinate is infinite or not a number"));
    }
}

struct BadFile {
    std::string name;
    std::string bytes;  // written to the file; none for a missing file
    bool unreadable;    // ModelFileUnreadable (else ModelFormatError)
    std::string reason; // a part of the message
};

void PrintTo(const BadFile& c, std::ostream* out) {
    *out << c.name;
}

class BadModelFiles : public ModelFiles, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadModelFiles, AreRefusedNamingTheFileAndTheReason) {
    const BadFile& c = GetParam();
    const std::string path = c.bytes == "<missing>" ? file(c.name) : write(c.name, c.bytes);
    try {
        ReadModel(path);
        ADD_FAILURE() << "read " << c.name;
    } catch (const ModelFileUnreadable& e) {
        EXPECT_TRUE(c.unreadable) << e.what();
        EXPECT_THAT(e.what(), HasSubstr(path));
        EXPECT_THAT(e.what(), HasSubstr(c.reason));
    } catch (const ModelFormatError& e) {
        EXPECT_FALSE(c.unreadable) << e.what();
        EXPECT_THAT(e.what(), HasSubstr(path));
        EXPECT_THAT(e.what(), HasSubstr(c.reason));
    }
}

// A glTF whose one node is its own child.
const char* kSelfNode = R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
  "nodes": [{"name": "loop", "children": [0]}]})";

INSTANTIATE_TEST_SUITE_P(
    Files, BadModelFiles,
    ::testing::Values(
        BadFile{"missing.stl", "<missing>", true, "No such file"},
        BadFile{"garbage.step", "not a step file\n", false, "cannot read it as STEP"},
        BadFile{"garbage.igs", "", false, "IGES"},
        BadFile{"garbage.brep", "DBRep_DrawableShape\nnonsense\n", false, "BREP"},
        BadFile{"garbage.glb", "glTF\x02\0\0\0garbage", false, "No suitable reader"},
        BadFile{"empty.off", "OFF\n0 0 0\n", false, "no valid vertices"},
        // The library's reader would make the faces counted before reading any.
        BadFile{"count.off", "OFF\n4 5555555555555 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n", false,
                "the OFF header counts 5555555555555 faces, more than a file of 46 bytes"},
        BadFile{"overflow.off", "OFF\n99999999999999999999999 1 0\n", false,
                "the OFF header counts 99999999999999999999999 points"},
        BadFile{"index.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n", false,
                "vertex index out of range"},
        BadFile{"nan.obj", "v nan 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", false, "not a number"},
        BadFile{"huge.obj", "v 1e39 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", false, "infinite"},
        BadFile{"points.obj", "v 0 0 0\nv 1 0 0\np 1\np 2\n", false, "holds no geometry"},
        BadFile{"loop.gltf", kSelfNode, false, "recursive reference"},
        // The library's reader would never return from this one.
        BadFile{"header.ply", "ply\nformat ascii 1.0\nelement vertex 3\n", false,
                "the PLY header has no end_header line"},
        BadFile{"model.xyz", "0 0 0\n", false, "no model format has the extension \"xyz\""}),
    [](const ::testing::TestParamInfo<BadFile>& bad) {
        std::string name = bad.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST_F(ModelFiles, AFolderIsUnreadable) {
    fs::create_directory(dir / "folder.stl");
    EXPECT_THROW(ReadModel(file("folder.stl")), ModelFileUnreadable);
}

TEST_F(ModelFiles, AStopAskedByTheProgressHookInterruptsTheRead) {
    WriteCadSample(file("sample.step"));
    int asked = 0;
    ReadOptions options;
    options.progress = [&](const hoops::MetafileProgress& progress) {
        ++asked;
        return progress.stage == hoops::MetafileProgress::Stage::Started;
    };
    EXPECT_THROW(ReadModel(file("sample.step"), options), hoops::MetafileInterrupted);
    EXPECT_GE(asked, 2);
}

// Real files of every format, from Debian's assimp-testmodels where it is installed.
TEST_F(ModelFiles, RealFilesOfEveryMeshFormatLoad) {
    const fs::path models = "/usr/share/assimp/models";
    if (!fs::exists(models))
        GTEST_SKIP() << "assimp-testmodels is not installed";
    const char* files[] = {"STL/Spider_binary.stl",
                           "OBJ/spider.obj",
                           "PLY/cube.ply",
                           "OFF/Wuson.off",
                           "glTF2/BoxTextured-glTF/BoxTextured.gltf",
                           "glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb",
                           "3MF/box.3mf",
                           "Collada/duck.dae",
                           "FBX/box.fbx"};
    for (const char* name : files) {
        SCOPED_TRACE(name);
        const Model model = ReadModel((models / name).string());
        EXPECT_GT(triangleCount(model.root), 0u);
    }
}

} // namespace
} // namespace modelio::test
