// Importing model files, against each library alone: one run per process, so that the parent
// (bench/report.py) reads each run's peak memory from the operating system.
//   lumo_model_bench prepare FOLDER   writes assembly.step (an assembly of 96 parts with curved
//                                     faces) and mesh.stl (a binary STL of 1,200,000 triangles)
//   lumo_model_bench MODE FILE        runs once and prints one JSON line: seconds, and for our
//                                     imports the memory the scene took
// (ours: also the seconds of reading the file into a model, before the scene is built, and the
// bytes of geometry the scene holds).
// Modes: step-floor (OpenCASCADE reads the STEP file into an XCAF document and meshes every part
// at once in parallel, at the deflection modelio uses), step-ours (modelio reads it and the
// scene is built), mesh-floor (the Open Asset Import Library reads the STL with the steps
// modelio asks for), mesh-ours.
#include <hoops/HoopsSystem.h>
#include <hoops/hc.h>
#include <modelio/ModelFiles.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBndLib.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRep_Builder.hxx>
#include <Bnd_Box.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <numbers>
#include <string>
#include <utility>

#include <unistd.h>

namespace {

// The bytes the process holds in memory now.
// A plate with a hole and rounded edges: curved faces for the mesher.
TopoDS_Shape part(int kind) {
    if (kind == 0) {
        const TopoDS_Shape plate = BRepPrimAPI_MakeBox(10, 10, 2).Shape();
        gp_Trsf at;
        at.SetTranslation(gp_Vec(5, 5, -1));
        const TopoDS_Shape hole = BRepPrimAPI_MakeCylinder(3, 4).Shape().Moved(TopLoc_Location(at));
        const TopoDS_Shape cut = BRepAlgoAPI_Cut(plate, hole).Shape();
        BRepFilletAPI_MakeFillet fillet(cut);
        for (TopExp_Explorer edges(cut, TopAbs_EDGE); edges.More(); edges.Next()) {
            fillet.Add(0.4, TopoDS::Edge(edges.Current()));
        }
        fillet.Build();
        return fillet.IsDone() ? fillet.Shape() : cut;
    }
    if (kind == 1) {
        return BRepPrimAPI_MakeCylinder(2, 8).Shape();
    }
    return BRepPrimAPI_MakeSphere(3).Shape();
}

void writeAssembly(const std::string& path) {
    Handle(TDocStd_Document) document;
    XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
    const Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
    const TDF_Label root = shapes->NewShape();
    TDataStd_Name::Set(root, "grid");
    // Each part a shape of its own (not instances of one): every one is meshed.
    for (int i = 0; i < 96; ++i) {
        const TDF_Label label = shapes->AddShape(part(i % 3), Standard_False);
        TDataStd_Name::Set(label, ("part " + std::to_string(i)).c_str());
        gp_Trsf at;
        at.SetTranslation(gp_Vec(12.0 * (i % 12), 12.0 * (i / 12), 0));
        shapes->AddComponent(root, label, TopLoc_Location(at));
    }
    shapes->UpdateAssemblies();
    STEPCAFControl_Writer writer;
    writer.SetNameMode(Standard_True);
    if (!writer.Transfer(document, STEPControl_AsIs) ||
        writer.Write(path.c_str()) != IFSelect_RetDone) {
        throw std::runtime_error("cannot write " + path);
    }
}

// A sphere of 1,200,000 triangles as a soup, the way STL stores every mesh.
void writeMesh(const std::string& path) {
    constexpr int rings = 600;
    constexpr int segments = 1000;
    std::ofstream out(path, std::ios::binary);
    char header[80] = "sphere";
    out.write(header, 80);
    const std::uint32_t triangles = 2U * rings * segments;
    out.write(reinterpret_cast<const char*>(&triangles), 4);
    const auto at = [](int ring, int segment) {
        const double theta = std::numbers::pi * ring / rings;
        const double phi = 2 * std::numbers::pi * segment / segments;
        return std::array<float, 3>{static_cast<float>(std::sin(theta) * std::cos(phi)),
                                    static_cast<float>(std::sin(theta) * std::sin(phi)),
                                    static_cast<float>(std::cos(theta))};
    };
    const auto triangle = [&](std::array<float, 3> a, std::array<float, 3> b,
                              std::array<float, 3> c) {
        const float normal[3] = {0, 0, 0};
        out.write(reinterpret_cast<const char*>(normal), 12);
        for (const auto& p : {a, b, c}) {
            out.write(reinterpret_cast<const char*>(p.data()), 12);
        }
        const std::uint16_t attributes = 0;
        out.write(reinterpret_cast<const char*>(&attributes), 2);
    };
    for (int r = 0; r < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            triangle(at(r, s), at(r + 1, s), at(r + 1, s + 1));
            triangle(at(r, s), at(r + 1, s + 1), at(r, s + 1));
        }
    }
}

void stepFloor(const std::string& path) {
    Handle(TDocStd_Document) document;
    XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
    STEPCAFControl_Reader reader;
    reader.SetColorMode(Standard_True);
    reader.SetNameMode(Standard_True);
    if (reader.ReadFile(path.c_str()) != IFSelect_RetDone || !reader.Transfer(document)) {
        throw std::runtime_error("cannot read " + path);
    }
    TDF_LabelSequence free;
    XCAFDoc_DocumentTool::ShapeTool(document->Main())->GetFreeShapes(free);
    TopoDS_Compound all;
    BRep_Builder builder;
    builder.MakeCompound(all);
    for (const TDF_Label& label : free) {
        builder.Add(all, XCAFDoc_ShapeTool::GetShape(label));
    }
    Bnd_Box box;
    BRepBndLib::Add(all, box);
    IMeshTools_Parameters parameters;
    parameters.Deflection = 1e-3 * std::sqrt(box.SquareExtent()); // as modelio's default
    parameters.Angle = 0.35;
    parameters.InParallel = Standard_True;
    BRepMesh_IncrementalMesh mesher(all, parameters);
}

// The library's read with the one post-processing step modelio asks for.
void meshFloor(const std::string& path) {
    Assimp::Importer importer;
    if (!importer.ReadFile(path, aiProcess_ValidateDataStructure)) {
        throw std::runtime_error("cannot read " + path);
    }
}

// The bytes of geometry a model holds: what the scene built from it holds at least.
double geometryBytes(const modelio::Node& node) {
    double bytes = 0;
    for (const modelio::Mesh& mesh : node.meshes) {
        bytes += static_cast<double>(mesh.points.size() * sizeof(HC_POINT) +
                                     mesh.faces.size() * sizeof(int));
    }
    for (const std::vector<HC_POINT>& line : node.lines) {
        bytes += static_cast<double>(line.size() * sizeof(HC_POINT));
    }
    for (const modelio::Node& child : node.children) {
        bytes += geometryBytes(child);
    }
    return bytes;
}

struct Ours {
    double readSeconds = 0;
    double sceneBytes = 0;
};

// modelio's import as the bench makes it: the file read into a model, then the scene built.
Ours ours(const std::string& path) {
    const auto start = std::chrono::steady_clock::now();
    modelio::Model model = modelio::ReadModel(path);
    Ours figures;
    figures.readSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    figures.sceneBytes = geometryBytes(model.root);
    const HC_KEY owner = HC_Create_Segment("/picture/1");
    modelio::InsertModel(std::move(model), owner);
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    if (argc != 3) {
        std::fputs("usage: lumo_model_bench prepare FOLDER | MODE FILE\n", stderr);
        return 2;
    }
    const std::string mode = argv[1];
    const std::string path = argv[2];
    try {
        if (mode == "prepare") {
            writeAssembly(path + "/assembly.step");
            writeMesh(path + "/mesh.stl");
            return 0;
        }
        const auto start = std::chrono::steady_clock::now();
        Ours figures;
        if (mode == "step-floor") {
            stepFloor(path);
        } else if (mode == "mesh-floor") {
            meshFloor(path);
        } else if (mode == "step-ours" || mode == "mesh-ours") {
            figures = ours(path);
        } else {
            std::fprintf(stderr, "lumo_model_bench: unknown mode %s\n", mode.c_str());
            return 2;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("{\"seconds\": %.4f, \"read_seconds\": %.4f, \"scene_bytes\": %.0f}\n", seconds,
                    figures.readSeconds, figures.sceneBytes);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lumo_model_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
