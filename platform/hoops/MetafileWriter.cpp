// The content of a segment as metafile text.
#include <hoops/HoopsSystem.h>

#include "Metafile.h"
#include "System.h"
#include "TextForms.h"

namespace hoops {

namespace detail {

std::string MetafileString(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

namespace {

void writePoint(const HC_POINT& p, std::string& out) {
    out += '(';
    out += ShortestNumber(p.x);
    out += ' ';
    out += ShortestNumber(p.y);
    out += ' ';
    out += ShortestNumber(p.z);
    out += ')';
}

void writeOptions(const char* item, const std::vector<Option>& options, const std::string& indent,
                  std::string& out) {
    if (options.empty())
        return;
    out += indent + "(" + item + " " + MetafileString(FormatOptions(options)) + ")\n";
}

void writeGeometry(const GeometryNode& node, const std::string& indent, std::string& out) {
    out += indent;
    switch (node.type) {
    case Entity::Type::Polyline:
        out += "(Polyline";
        for (const HC_POINT& p : node.points) {
            out += ' ';
            writePoint(p, out);
        }
        out += ")\n";
        return;
    case Entity::Type::Marker:
        out += "(Marker ";
        writePoint(node.points.front(), out);
        out += ")\n";
        return;
    case Entity::Type::Shell: {
        out += "(Shell (points";
        for (const HC_POINT& p : node.points) {
            out += ' ';
            writePoint(p, out);
        }
        out += ") (faces";
        for (std::size_t i = 0; i < node.faces.size();) {
            const auto n = static_cast<std::size_t>(node.faces[i]);
            out += " (";
            for (std::size_t j = 1; j <= n; ++j) {
                if (j > 1)
                    out += ' ';
                out += std::to_string(node.faces[i + j]);
            }
            out += ')';
            i += n + 1;
        }
        out += "))\n";
        return;
    }
    case Entity::Type::Segment:
        return;
    }
}

// Recursion follows the nesting, which kMaxSegmentDepth keeps shallow.
void writeContent(const Scene& scene, const SegmentNode& segment, const std::string& indent,
                  std::string& out) {
    const Attributes& attributes = segment.attributes;
    writeOptions("Rendering_Options", attributes.rendering, indent, out);
    writeOptions("Heuristics", attributes.heuristics, indent, out);
    writeOptions("Driver_Options", attributes.driver, indent, out);
    writeOptions("Color", attributes.color, indent, out);
    if (attributes.lineWeight)
        out += indent + "(Line_Weight " + ShortestNumber(*attributes.lineWeight) + ")\n";
    for (HC_KEY child : segment.children) {
        if (const SegmentNode* sub = scene.FindSegment(child)) {
            out += indent + "(Segment " + MetafileString(sub->name);
            if (sub->children.empty() && sub->attributes.rendering.empty() &&
                sub->attributes.heuristics.empty() && sub->attributes.driver.empty() &&
                sub->attributes.color.empty() && !sub->attributes.lineWeight) {
                out += ")\n";
                continue;
            }
            out += "\n";
            writeContent(scene, *sub, indent + "  ", out);
            out += indent + ")\n";
        } else {
            writeGeometry(*scene.FindGeometry(child), indent, out);
        }
    }
}

} // namespace

} // namespace detail

std::string WriteMetafileText(HC_KEY segment) {
    const detail::Scene& scene = detail::TheSystem().scene;
    const detail::SegmentNode& node = scene.Segment(segment);
    std::string out(detail::kMetafileHeader);
    out += '\n';
    detail::writeContent(scene, node, "", out);
    return out;
}

} // namespace hoops
