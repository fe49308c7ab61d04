/*
 * Builds two small models and writes them to files for the model-file tests to read back. The CAD
 * side makes a box and a cylinder. For .brep it writes them as a bare compound, otherwise it hangs
 * them in an XCAF document whose labels carry the names, colours and placements that the STEP or
 * IGES writer takes over. The mesh side fills an Assimp scene with two cubes and hands it to the
 * exporter, while OFF is written as text from the same corner formula and quad table. On both
 * sides a write that fails ends in std::runtime_error.
 */
#include "SampleModels.h"

#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <IGESCAFControl_Writer.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <Quantity_Color.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopoDS_Compound.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include <assimp/Exporter.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <fstream>
#include <stdexcept>

namespace modelio::test {

namespace {

// The length is compared first because the subtraction is unsigned: a 2-character text with a
// 5-character ending would wrap round to a huge offset. Case counts, so "a.BREP" does not match
// ".brep".
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The box reaches from the origin to z = 0.5; PostPlace lifts the post by that same height, so the
// two must change together.
TopoDS_Shape Base() {
    return BRepPrimAPI_MakeBox(4, 2, 0.5).Shape();
}
TopoDS_Shape Post() {
    return BRepPrimAPI_MakeCylinder(0.5, 2).Shape();
}
// Moves the post from the origin onto the box: its height of 2 then spans z 0.5 to 2.5, the range
// the STEP test checks.
gp_Trsf PostPlace() {
    gp_Trsf place;
    place.SetTranslation(gp_Vec(1, 1, 0.5));
    return place;
}

} // namespace

void WriteCadSample(const std::string& path) {
    // Takes the stream printer off the process-wide messenger, so the library's messages stay out
    // of the program's output. It is not put back afterwards.
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    if (EndsWith(path, ".brep")) {
        TopoDS_Compound both;
        BRep_Builder builder;
        builder.MakeCompound(both);
        builder.Add(both, Base());
        // A compound has no component labels to hold a placement, so the shape itself is moved.
        builder.Add(both, Post().Moved(TopLoc_Location(PostPlace())));
        if (!BRepTools::Write(both, path.c_str())) {
            throw std::runtime_error("cannot write " + path);
        }
        return;
    }
    Handle(TDocStd_Document) document;
    XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
    const Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
    const Handle(XCAFDoc_ColorTool) colors = XCAFDoc_DocumentTool::ColorTool(document->Main());
    const TDF_Label bracket = shapes->NewShape();
    TDataStd_Name::Set(bracket, "bracket");
    // Standard_False adds the solid as one plain shape instead of having it taken apart as an
    // assembly.
    const TDF_Label base = shapes->AddShape(Base(), Standard_False);
    TDataStd_Name::Set(base, "base");
    colors->SetColor(base, Quantity_Color(1, 0, 0, Quantity_TOC_RGB), XCAFDoc_ColorSurf);
    const TDF_Label post = shapes->AddShape(Post(), Standard_False);
    TDataStd_Name::Set(post, "post");
    colors->SetColor(post, Quantity_Color(0, 0, 1, Quantity_TOC_RGB), XCAFDoc_ColorSurf);
    // A component refers to the shape's label and adds a placement. The name and colour stay on
    // the shape, and the post keeps its own coordinates.
    shapes->AddComponent(bracket, base, TopLoc_Location());
    shapes->AddComponent(bracket, post, TopLoc_Location(PostPlace()));
    // Rebuilds the bracket's compound from its components, so it has to come after both are added
    // and before a writer transfers the document.
    shapes->UpdateAssemblies();
    bool written = false;
    if (EndsWith(path, ".igs") || EndsWith(path, ".iges")) {
        IGESCAFControl_Writer writer;
        writer.SetColorMode(Standard_True);
        writer.SetNameMode(Standard_True);
        written = writer.Transfer(document) && writer.Write(path.c_str());
    } else {
        // STEP is the fallback: a path with any other ending lands here too.
        STEPCAFControl_Writer writer;
        writer.SetColorMode(Standard_True);
        writer.SetNameMode(Standard_True);
        written = writer.Transfer(document, STEPControl_AsIs) &&
                  writer.Write(path.c_str()) == IFSelect_RetDone;
    }
    // Closed before the result is looked at, so a write that reports failure does not leave the
    // document open in the application.
    XCAFApp_Application::GetApplication()->Close(document);
    if (!written) {
        throw std::runtime_error("cannot write " + path);
    }
}

namespace {

// The corners of a unit cube at x0 and its faces, as quads wound outwards.
constexpr int kQuads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                              {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};

// Corner i is worked out from its number: 2 gives x = 3 / 2 % 2 = 1, y = 1, z = 0, and 7 gives x =
// 0, y = 1, z = 1. The arrays come from new[] because aiMesh's destructor frees them.
aiMesh* Cube(float x0, unsigned material, bool triangles) {
    auto* mesh = new aiMesh();
    mesh->mMaterialIndex = material;
    mesh->mNumVertices = 8;
    mesh->mVertices = new aiVector3D[8];
    for (unsigned i = 0; i < 8; ++i) {
        mesh->mVertices[i] = aiVector3D(x0 + static_cast<float>((i + 1) / 2 % 2),
                                        static_cast<float>(i / 2 % 2), static_cast<float>(i / 4));
    }
    mesh->mPrimitiveTypes = triangles ? aiPrimitiveType_TRIANGLE : aiPrimitiveType_POLYGON;
    mesh->mNumFaces = triangles ? 12 : 6;
    mesh->mFaces = new aiFace[mesh->mNumFaces];
    for (unsigned q = 0; q < 6; ++q) {
        const int* c = kQuads[q];
        if (!triangles) {
            mesh->mFaces[q].mNumIndices = 4;
            mesh->mFaces[q].mIndices =
                new unsigned[4]{unsigned(c[0]), unsigned(c[1]), unsigned(c[2]), unsigned(c[3])};
            continue;
        }
        // Quad q becomes triangles 2q and 2q + 1, cut along its first diagonal. {0, 3, 2, 1} gives
        // 0 3 2 and 0 2 1, which keep the quad's winding.
        mesh->mFaces[2 * q].mNumIndices = 3;
        mesh->mFaces[2 * q].mIndices =
            new unsigned[3]{unsigned(c[0]), unsigned(c[1]), unsigned(c[2])};
        mesh->mFaces[2 * q + 1].mNumIndices = 3;
        mesh->mFaces[2 * q + 1].mIndices =
            new unsigned[3]{unsigned(c[0]), unsigned(c[2]), unsigned(c[3])};
    }
    return mesh;
}

// The colour is stored under both keys, since exporters differ in whether they read the diffuse or
// the base colour.
aiMaterial* Material(const char* name, float r, float g, float b) {
    auto* material = new aiMaterial();
    const aiString text(name);
    material->AddProperty(&text, AI_MATKEY_NAME);
    const aiColor3D diffuse(r, g, b);
    material->AddProperty(&diffuse, 1, AI_MATKEY_COLOR_DIFFUSE);
    const aiColor4D base(r, g, b, 1);
    material->AddProperty(&base, 1, AI_MATKEY_BASE_COLOR);
    return material;
}

void WriteOff(const std::string& path) {
    std::ofstream out(path);
    out << "OFF\n8 6 0\n";
    for (unsigned i = 0; i < 8; ++i) {
        out << (i + 1) / 2 % 2 << " " << i / 2 % 2 << " " << i / 4 << "\n";
    }
    for (const auto& quad : kQuads) {
        out << "4 " << quad[0] << " " << quad[1] << " " << quad[2] << " " << quad[3] << "\n";
    }
    // A failed open or output leaves the stream in its error state, so one check covers them all.
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

} // namespace

void WriteMeshSample(const std::string& path, const std::string& format) {
    if (format == "off") {
        WriteOff(path);
        return;
    }
    const bool triangles = format == "stl" || format == "stlb" || format == "3mf" ||
                           format == "glb2" || format == "gltf2";
    // The scene's destructor frees the materials, meshes and nodes below, so they must come from
    // new and not be deleted here.
    aiScene scene;
    scene.mNumMaterials = 2;
    scene.mMaterials = new aiMaterial* [2] { Material("red", 1, 0, 0), Material("green", 0, 1, 0) };
    scene.mNumMeshes = 2;
    scene.mMeshes = new aiMesh* [2] { Cube(0, 0, triangles), Cube(2, 1, triangles) };
    scene.mRootNode = new aiNode("cubes");
    scene.mRootNode->mNumChildren = 2;
    scene.mRootNode->mChildren = new aiNode* [2] { new aiNode("left"), new aiNode("right") };
    for (unsigned i = 0; i < 2; ++i) {
        aiNode* node = scene.mRootNode->mChildren[i];
        // The child array is filled by hand, so the link back to the parent has to be set by hand
        // as well.
        node->mParent = scene.mRootNode;
        node->mNumMeshes = 1;
        node->mMeshes = new unsigned[1]{i};
    }
    Assimp::Exporter exporter;
    if (exporter.Export(&scene, format, path) != AI_SUCCESS) {
        throw std::runtime_error("cannot write " + path + ": " + exporter.GetErrorString());
    }
}

const std::vector<MeshFormat>& MeshFormats() {
    // The extension names the file and the second string is the exporter's format id. A new format
    // that holds only triangles must also join the list in WriteMeshSample.
    static const std::vector<MeshFormat> formats = {
        {"stl", "stlb"}, {"obj", "obj"}, {"ply", "ply"},     {"off", "off"}, {"gltf", "gltf2"},
        {"glb", "glb2"}, {"3mf", "3mf"}, {"dae", "collada"}, {"fbx", "fbxa"}};
    return formats;
}

} // namespace modelio::test
