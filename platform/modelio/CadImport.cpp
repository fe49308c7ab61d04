// STEP, IGES and BREP through OpenCASCADE: the XCAF assembly tree as nodes with their names and
// colours, every part meshed at once on all cores, and each part's B-rep edges as polylines.
#include "Importers.h"

#include <BRepBndLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <IGESCAFControl_Reader.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <Message_ProgressIndicator.hxx>
#include <Message_ProgressScope.hxx>
#include <Poly_Polygon3D.hxx>
#include <Poly_PolygonOnTriangulation.hxx>
#include <Poly_Triangulation.hxx>
#include <Quantity_Color.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <Standard_Failure.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include <atomic>
#include <cmath>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

namespace modelio::detail {

namespace {

// Assemblies nest at most this deep; deeper, or a component that holds its own assembly, is a
// fault of the file.
constexpr int kMaxAssemblyDepth = 200;
// By default the mesh keeps within a thousandth of the model's diagonal of its surfaces, and
// turns by at most 20 degrees from one triangle to the next.
constexpr double kRelativeDeflection = 1e-3;
constexpr double kAngularDeflection = 0.35;

// OpenCASCADE's messages go to its printers, by default on standard output: none here.
void SilenceTheLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    });
}

// A few of OpenCASCADE's readers write to std::cout directly ("File was not written with this
// version of the topology"); while a read runs, what they write goes nowhere.
class QuietStandardOutput {
public:
    QuietStandardOutput() : m_previous(std::cout.rdbuf(nullptr)) {}
    ~QuietStandardOutput() { std::cout.rdbuf(m_previous); }
    QuietStandardOutput(const QuietStandardOutput&) = delete;
    QuietStandardOutput& operator=(const QuietStandardOutput&) = delete;

private:
    std::streambuf* m_previous;
};

class Indicator : public Message_ProgressIndicator {
public:
    explicit Indicator(ProgressReport& report) : m_report(report) {}
    Standard_Boolean UserBreak() override { return m_report.Stopped(); }
    void Show(const Message_ProgressScope&, const Standard_Boolean) override {
        m_report.Working(GetPosition());
    }

private:
    ProgressReport& m_report;
};

std::string NameOf(const TDF_Label& label) {
    Handle(TDataStd_Name) name;
    if (label.IsNull() || !label.FindAttribute(TDataStd_Name::GetID(), name)) {
        return {};
    }
    return TCollection_AsciiString(name->Get()).ToCString(); // UTF-8
}

hoops::Rgb ToRgb(const Quantity_Color& color) {
    double r = 0;
    double g = 0;
    double b = 0;
    color.Values(r, g, b, Quantity_TOC_RGB);
    return {static_cast<float>(r), static_cast<float>(g), static_cast<float>(b)};
}

// A part placed in the model: its shape as defined (the mesh is made once per definition) and
// where this instance of it stands.
struct Placed {
    modelio::Node* node;
    TopoDS_Shape shape;
    gp_Trsf place;
};

class Assembly {
public:
    Assembly(const Handle(TDocStd_Document) & document, const std::string& source)
        : m_shapes(XCAFDoc_DocumentTool::ShapeTool(document->Main())),
          m_colors(XCAFDoc_DocumentTool::ColorTool(document->Main())), m_source(source) {}

    void Roots(modelio::Node& root) {
        TDF_LabelSequence free;
        m_shapes->GetFreeShapes(free);
        root.children.reserve(static_cast<std::size_t>(free.Length()));
        for (const TDF_Label& label : free) {
            modelio::Node node;
            node.name = NameOf(label);
            node.color = Color(label);
            root.children.push_back(std::move(node));
            Walk(label, TopLoc_Location(), root.children.back(), 1);
        }
    }

    std::vector<Placed>& Parts() { return m_parts; }
    Handle(XCAFDoc_ColorTool) Colors() const { return m_colors; }

private:
    Handle(XCAFDoc_ShapeTool) m_shapes;
    Handle(XCAFDoc_ColorTool) m_colors;
    const std::string& m_source;
    std::vector<Placed> m_parts;
    std::vector<TDF_Label> m_path; // the definitions being walked, to catch a loop

    std::optional<hoops::Rgb> Color(const TDF_Label& label) const {
        Quantity_Color color;
        if (m_colors->GetColor(label, XCAFDoc_ColorSurf, color) ||
            m_colors->GetColor(label, XCAFDoc_ColorGen, color)) {
            return ToRgb(color);
        }
        return std::nullopt;
    }

    // `label` is a definition; `into` its node, already named and coloured by its instance.
    void Walk(const TDF_Label& label, const TopLoc_Location& place, modelio::Node& into,
              int depth) {
        for (const TDF_Label& walking : m_path) {
            if (walking == label) {
                throw ModelFormatError(m_source + ": the assembly \"" + NameOf(label) +
                                       "\" holds itself");
            }
        }
        if (depth > kMaxAssemblyDepth) {
            throw ModelFormatError(m_source + ": assemblies nest deeper than " +
                                   std::to_string(kMaxAssemblyDepth) + " levels");
        }
        if (!XCAFDoc_ShapeTool::IsAssembly(label)) {
            if (!into.color) {
                into.color = Color(label);
            }
            m_parts.push_back(
                Placed{&into, XCAFDoc_ShapeTool::GetShape(label), place.Transformation()});
            return;
        }
        m_path.push_back(label);
        TDF_LabelSequence components;
        XCAFDoc_ShapeTool::GetComponents(label, components);
        // Reserved, so that the nodes the parts point at stay where they are.
        into.children.reserve(static_cast<std::size_t>(components.Length()));
        for (const TDF_Label& component : components) {
            TDF_Label definition;
            if (!XCAFDoc_ShapeTool::GetReferredShape(component, definition)) {
                continue;
            }
            modelio::Node node;
            node.name = NameOf(component);
            // An instance the file does not name gets a name like "=>[0:1:1:2]" from the
            // reader: its part's name says more.
            if (node.name.empty() || node.name.rfind("=>[", 0) == 0) {
                node.name = NameOf(definition);
            }
            node.color = Color(component);
            if (!node.color) {
                node.color = Color(definition);
            }
            into.children.push_back(std::move(node));
            Walk(definition, place * XCAFDoc_ShapeTool::GetLocation(component),
                 into.children.back(), depth + 1);
        }
        m_path.pop_back();
    }
};

HC_POINT ToPoint(const gp_Pnt& p) {
    return {static_cast<float>(p.X()), static_cast<float>(p.Y()), static_cast<float>(p.Z())};
}

// The part's faces as shells, one per face colour the file gives (faces without one take the
// part's), and its edges as polylines.
void FillPart(const Placed& part, const Handle(XCAFDoc_ColorTool) & colors,
              const ProgressReport& report) {
    modelio::Node& node = *part.node;
    node.edgesAsLines = true;
    using Key = std::tuple<bool, float, float, float>;
    std::map<Key, Mesh> byColor;
    for (TopExp_Explorer faces(part.shape, TopAbs_FACE); faces.More(); faces.Next()) {
        report.Check();
        const TopoDS_Face& face = TopoDS::Face(faces.Current());
        TopLoc_Location where;
        const Handle(Poly_Triangulation) triangles = BRep_Tool::Triangulation(face, where);
        if (triangles.IsNull()) {
            continue;
        }
        Quantity_Color color;
        Key key{false, 0.0f, 0.0f, 0.0f};
        if (colors->GetColor(face, XCAFDoc_ColorSurf, color) ||
            colors->GetColor(face, XCAFDoc_ColorGen, color)) {
            const hoops::Rgb rgb = ToRgb(color);
            key = Key{true, rgb.r, rgb.g, rgb.b};
        }
        Mesh& mesh = byColor[key];
        const gp_Trsf place = part.place * where.Transformation();
        const auto base = static_cast<int>(mesh.points.size());
        for (int i = 1; i <= triangles->NbNodes(); ++i) {
            mesh.points.push_back(ToPoint(triangles->Node(i).Transformed(place)));
        }
        const bool reversed = face.Orientation() == TopAbs_REVERSED;
        for (int i = 1; i <= triangles->NbTriangles(); ++i) {
            int a = 0;
            int b = 0;
            int c = 0;
            triangles->Triangle(i).Get(a, b, c);
            if (reversed) {
                std::swap(b, c);
            }
            mesh.faces.insert(mesh.faces.end(), {3, base + a - 1, base + b - 1, base + c - 1});
        }
    }
    for (auto& [key, mesh] : byColor) {
        WeldPoints(mesh);
        if (!std::get<0>(key) || byColor.size() == 1) {
            if (std::get<0>(key)) {
                node.color = hoops::Rgb{std::get<1>(key), std::get<2>(key), std::get<3>(key)};
            }
            node.meshes.push_back(std::move(mesh));
            continue;
        }
        modelio::Node faces;
        faces.name = "faces";
        faces.color = hoops::Rgb{std::get<1>(key), std::get<2>(key), std::get<3>(key)};
        faces.meshes.push_back(std::move(mesh));
        node.children.push_back(std::move(faces));
    }

    // Each edge once, from the mesh of a face it bounds; a seam (an edge a face meets on both
    // sides) is no feature of the part.
    TopTools_IndexedDataMapOfShapeListOfShape facesOfEdges;
    TopExp::MapShapesAndAncestors(part.shape, TopAbs_EDGE, TopAbs_FACE, facesOfEdges);
    for (int i = 1; i <= facesOfEdges.Extent(); ++i) {
        const TopoDS_Edge& edge = TopoDS::Edge(facesOfEdges.FindKey(i));
        const TopTools_ListOfShape& faces = facesOfEdges.FindFromIndex(i);
        if (BRep_Tool::Degenerated(edge) || faces.IsEmpty()) {
            continue;
        }
        const TopoDS_Face& face = TopoDS::Face(faces.First());
        if (BRep_Tool::IsClosed(edge, face)) {
            continue;
        }
        TopLoc_Location where;
        const Handle(Poly_Triangulation) triangles = BRep_Tool::Triangulation(face, where);
        std::vector<HC_POINT> line;
        if (!triangles.IsNull()) {
            const Handle(Poly_PolygonOnTriangulation) polygon =
                BRep_Tool::PolygonOnTriangulation(edge, triangles, where);
            if (!polygon.IsNull()) {
                const gp_Trsf place = part.place * where.Transformation();
                for (int k = 1; k <= polygon->NbNodes(); ++k) {
                    line.push_back(ToPoint(triangles->Node(polygon->Node(k)).Transformed(place)));
                }
            }
        }
        if (line.size() >= 2) {
            node.lines.push_back(std::move(line));
        }
    }
}

void MeshAll(const std::vector<Placed>& parts, const ReadOptions& options,
             const Message_ProgressRange& range) {
    TopoDS_Compound all;
    BRep_Builder builder;
    builder.MakeCompound(all);
    std::set<const void*> seen;
    for (const Placed& part : parts) {
        if (!part.shape.IsNull() && seen.insert(part.shape.TShape().get()).second) {
            builder.Add(all, part.shape);
        }
    }
    Bnd_Box box;
    BRepBndLib::Add(all, box);
    if (box.IsVoid()) {
        return;
    }
    IMeshTools_Parameters parameters;
    parameters.Deflection =
        options.tolerance.value_or(kRelativeDeflection * std::sqrt(box.SquareExtent()));
    parameters.Angle = kAngularDeflection;
    parameters.InParallel = Standard_True;
    BRepMesh_IncrementalMesh mesher(all, parameters, range);
}

// Reads the file into the document; false when the reader refuses it.
template <class Reader>
bool ReadInto(Reader& reader, const std::string& path, Handle(TDocStd_Document) & document,
              const Message_ProgressRange& range) {
    reader.SetColorMode(Standard_True);
    reader.SetNameMode(Standard_True);
    if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) {
        return false;
    }
    return reader.Transfer(document, range) == Standard_True;
}

// The document for one read, closed however the read ends.
class Document {
public:
    Document() : m_application(XCAFApp_Application::GetApplication()) {
        m_application->NewDocument("MDTV-XCAF", m_document);
    }
    ~Document() {
        if (!m_document.IsNull() && m_document->IsOpened()) {
            m_application->Close(m_document);
        }
    }
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    Handle(TDocStd_Document) & Get() { return m_document; }

private:
    Handle(XCAFApp_Application) m_application;
    Handle(TDocStd_Document) m_document;
};

Model ReadCad(const std::string& path, const std::string& extension, const ReadOptions& options,
              ProgressReport& report) {
    Handle(Indicator) indicator = new Indicator(report);
    Message_ProgressScope scope(indicator->Start(), "import", 10);
    Model model;
    model.root.name = StemOf(path);
    model.root.lineColor = hoops::Rgb{0, 0, 0};
    Document document;
    std::vector<Placed> parts;
    std::optional<Assembly> assembly;
    TopoDS_Shape brep;
    if (extension == "brep") {
        BRep_Builder builder;
        if (!BRepTools::Read(brep, path.c_str(), builder, scope.Next(3)) || brep.IsNull()) {
            report.Check();
            throw ModelFormatError(path + ": OpenCASCADE cannot read it as BREP");
        }
        parts.push_back(Placed{&model.root, brep, gp_Trsf()});
    } else {
        bool read = false;
        if (extension == "step" || extension == "stp") {
            STEPCAFControl_Reader reader;
            read = ReadInto(reader, path, document.Get(), scope.Next(3));
        } else {
            IGESCAFControl_Reader reader;
            read = ReadInto(reader, path, document.Get(), scope.Next(3));
        }
        report.Check();
        if (!read) {
            throw ModelFormatError(path + ": OpenCASCADE cannot read it as " +
                                   (extension[0] == 's' ? "STEP" : "IGES"));
        }
        assembly.emplace(document.Get(), path);
        assembly->Roots(model.root);
        parts = assembly->Parts();
    }
    MeshAll(parts, options, scope.Next(7));
    report.Check();
    const Handle(XCAFDoc_ColorTool) colors =
        assembly ? assembly->Colors() : XCAFDoc_DocumentTool::ColorTool(document.Get()->Main());
    for (const Placed& part : parts) {
        FillPart(part, colors, report);
    }
    // Parts whose file held no surfaces (a wire, a point) leave empty nodes; so be it.
    CheckModel(model, path, kMaxAssemblyDepth + 2);
    return model;
}

} // namespace

Model ReadCadFile(const std::string& path, const std::string& extension, const ReadOptions& options,
                  std::uint64_t size) {
    SilenceTheLibrary();
    ProgressReport report(options, path, size);
    const QuietStandardOutput quiet;
    try {
        Model model;
        report.Run([&] { model = ReadCad(path, extension, options, report); });
        report.Check();
        return model;
    } catch (const Standard_Failure& failure) {
        throw ModelFormatError(path + ": OpenCASCADE failed: " + failure.GetMessageString());
    }
}

} // namespace modelio::detail
