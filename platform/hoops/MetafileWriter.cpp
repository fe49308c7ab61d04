// The content of a segment as metafile text, streamed: numbers are formatted straight into
// buffers, and long runs of points are formatted by a few threads whose pieces are written in
// order, so the text is never held whole.
#include <hoops/HoopsSystem.h>

#include "Metafile.h"
#include "ShortestFloat.h"
#include "System.h"
#include "TextForms.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace hoops {

namespace detail {

std::string MetafileString(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

namespace {

// The room " (x y z)" is written in: the longest text up to z, then z's room (the text is at
// most 50 bytes).
constexpr std::size_t kMaxPointText = 2 + 2 * (kMaxShortestFloat + 1) + kShortestFloatRoom;

// " (x y z)" at `out`, which has room for kMaxPointText bytes; returns the end.
char* FormatPoint(char* out, const HC_POINT& p) {
    *out++ = ' ';
    *out++ = '(';
    out = WriteShortestFloat(out, p.x);
    *out++ = ' ';
    out = WriteShortestFloat(out, p.y);
    *out++ = ' ';
    out = WriteShortestFloat(out, p.z);
    *out++ = ')';
    return out;
}

// The text of one worker's share of a batch, in a buffer kept from batch to batch (not
// zero-filled; replaced only by a larger one), so that its pages are touched once per save.
class PieceText {
public:
    void Reset(std::size_t bound) {
        if (bound > m_capacity) {
            m_data = std::make_unique_for_overwrite<char[]>(bound);
            m_capacity = bound;
        }
        m_end = m_data.get();
    }
    void Append(std::string_view text) { m_end = std::copy(text.begin(), text.end(), m_end); }
    void AppendPoints(const HC_POINT* points, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            m_end = FormatPoint(m_end, points[i]);
        }
    }
    std::string_view View() const {
        return std::string_view(m_data.get(), static_cast<std::size_t>(m_end - m_data.get()));
    }

private:
    std::unique_ptr<char[]> m_data;
    std::size_t m_capacity = 0;
    char* m_end = nullptr;
};

// Joins the threads it holds when it goes, however the scope is left.
class Workers {
public:
    ~Workers() {
        for (std::thread& thread : m_threads) {
            if (thread.joinable()) {
                thread.join();
            }
        }
    }
    Workers() = default;
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;
    std::vector<std::thread>& Threads() { return m_threads; }

private:
    std::vector<std::thread> m_threads;
};

// A fixed buffer in front of the sink.
class Output {
public:
    explicit Output(ByteSink& sink) : m_sink(sink), m_buffer(new char[kSize]) {}

    void Put(std::string_view text) {
        if (text.size() >= kSize) { // not worth a copy
            Flush();
            m_sink.Write(text.data(), text.size());
            return;
        }
        while (!text.empty()) {
            if (m_used == kSize) {
                Flush();
            }
            const std::size_t n = std::min(text.size(), kSize - m_used);
            std::copy_n(text.data(), n, m_buffer.get() + m_used);
            m_used += n;
            text.remove_prefix(n);
        }
    }
    void PutPoints(const HC_POINT* points, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            if (kSize - m_used < kMaxPointText) {
                Flush();
            }
            m_used = static_cast<std::size_t>(FormatPoint(m_buffer.get() + m_used, points[i]) -
                                              m_buffer.get());
        }
    }
    void Flush() {
        if (m_used > 0) {
            m_sink.Write(m_buffer.get(), m_used);
        }
        m_used = 0;
    }

private:
    static constexpr std::size_t kSize = std::size_t{256} * 1024;
    ByteSink& m_sink;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_used = 0;
};

// The text in writing order: literal text and point lists. Point lists are queued until a
// batch is large enough to be worth formatting on several threads; smaller batches are
// formatted on this one.
class Pipeline {
public:
    explicit Pipeline(Output& out) : m_out(out) {}

    void Text(std::string_view text) {
        if (m_pieces.empty()) {
            m_out.Put(text);
            return;
        }
        m_text += text;
        if (m_text.size() >= kMaxQueuedText) {
            Drain();
        }
    }
    void Text(char c) { Text(std::string_view(&c, 1)); }
    void Points(const HC_POINT* points, std::size_t count) {
        while (count > 0) {
            const std::size_t n = std::min(count, kChunk);
            m_pieces.push_back(Piece{m_textUsed, m_text.size(), points, n});
            m_textUsed = m_text.size();
            m_queuedPoints += n;
            points += n;
            count -= n;
            if (m_queuedPoints >= kBatch) {
                Drain();
            }
        }
    }
    // Writes out everything queued.
    void Drain() {
        if (m_queuedPoints >= kParallelFrom && WorkerCount() > 1) {
            DrainInParallel();
        } else {
            DrainHere();
        }
        m_out.Put(std::string_view(m_text).substr(m_textUsed));
        m_pieces.clear();
        m_text.clear();
        m_textUsed = 0;
        m_queuedPoints = 0;
    }

private:
    // The text from textBegin to textEnd, then the points.
    struct Piece {
        std::size_t textBegin;
        std::size_t textEnd;
        const HC_POINT* points;
        std::size_t count;
    };
    static constexpr std::size_t kChunk = 8192;
    // A batch's text is a few MB: the file's first bytes go out, and the disk starts on them,
    // soon after the save starts.
    static constexpr std::size_t kBatch = std::size_t{64} * 1024;
    // From here on a few threads format faster than one, the cost of starting them included.
    static constexpr std::size_t kParallelFrom = std::size_t{4} * 1024;
    static constexpr std::size_t kMaxQueuedText = 1 << 20;

    Output& m_out;
    std::vector<Piece> m_pieces;
    std::string m_text;         // the literal text of the queued pieces, and after them
    std::size_t m_textUsed = 0; // the text up to here belongs to a piece
    std::size_t m_queuedPoints = 0;
    std::vector<PieceText> m_groupTexts; // kept for the next batch

    std::string_view TextOf(const Piece& piece) const {
        return std::string_view(m_text).substr(piece.textBegin, piece.textEnd - piece.textBegin);
    }

    void DrainHere() { PutPieces(0, m_pieces.size()); }

    // The pieces from first to last, formatted on this thread.
    void PutPieces(std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i) {
            m_out.Put(TextOf(m_pieces[i]));
            m_out.PutPoints(m_pieces[i].points, m_pieces[i].count);
        }
    }

    // This thread and up to three more.
    static unsigned WorkerCount() {
        static const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
        return count;
    }

    // Contiguous groups of pieces of about the same number of points: this thread formats
    // and writes the first while workers format the others, whose text it then writes in
    // order, each as soon as it is done.
    void DrainInParallel() {
        const unsigned workers = WorkerCount();
        std::vector<std::size_t> bounds{0};
        std::size_t points = 0;
        for (std::size_t i = 0; i < m_pieces.size(); ++i) {
            points += m_pieces[i].count;
            if (points * workers >= m_queuedPoints * bounds.size() && bounds.size() < workers) {
                bounds.push_back(i + 1);
            }
        }
        if (bounds.back() != m_pieces.size()) {
            bounds.push_back(m_pieces.size());
        }
        const std::size_t groups = bounds.size() - 1;
        std::vector<PieceText>& texts = m_groupTexts;
        texts.resize(std::max(texts.size(), groups));
        for (std::size_t g = 1; g < groups; ++g) {
            texts[g].Reset(Bound(bounds[g], bounds[g + 1]));
        }
        std::vector<std::exception_ptr> failures(groups);
        Workers workersRunning;
        std::vector<std::thread>& threads = workersRunning.Threads();
        threads.reserve(groups);
        threads.emplace_back(); // the first group's
        for (std::size_t g = 1; g < groups; ++g) {
            try {
                threads.emplace_back([&, g] { FormatGroup(bounds, g, texts[g], failures[g]); });
            } catch (const std::system_error&) {
                threads.emplace_back(); // no thread to be had: formatted here when its turn comes
            }
        }
        PutPieces(bounds[0], bounds[1]);
        for (std::size_t g = 1; g < groups; ++g) {
            if (threads[g].joinable()) {
                threads[g].join();
            } else {
                FormatGroup(bounds, g, texts[g], failures[g]);
            }
            if (failures[g]) {
                std::rethrow_exception(failures[g]);
            }
            m_out.Put(texts[g].View());
        }
    }

    // The most text the pieces from first to last can give.
    std::size_t Bound(std::size_t first, std::size_t last) const {
        std::size_t size = 0;
        for (std::size_t i = first; i < last; ++i) {
            size += m_pieces[i].textEnd - m_pieces[i].textBegin + m_pieces[i].count * kMaxPointText;
        }
        return size;
    }

    void FormatGroup(const std::vector<std::size_t>& bounds, std::size_t group, PieceText& into,
                     std::exception_ptr& failure) const {
        try {
            for (std::size_t i = bounds[group]; i < bounds[group + 1]; ++i) {
                into.Append(TextOf(m_pieces[i]));
                into.AppendPoints(m_pieces[i].points, m_pieces[i].count);
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }
};

class Writer {
public:
    Writer(const Scene& scene, Pipeline& out) : m_scene(scene), m_out(out) {}

    // Recursion follows the nesting, which kMaxSegmentDepth keeps shallow.
    void Content(const SegmentNode& segment, std::size_t level) {
        const Attributes& attributes = segment.attributes;
        for (const OptionItem& item : kOptionItems) {
            Options(item.name, attributes.*item.held, level);
        }
        if (attributes.lineWeight) {
            Indent(level);
            m_out.Text("(Line_Weight " + ShortestNumber(*attributes.lineWeight) + ")\n");
        }
        for (HC_KEY child : segment.children) {
            if (const SegmentNode* sub = m_scene.FindSegment(child)) {
                Subsegment(*sub, level);
            } else {
                WriteGeometry(*m_scene.FindGeometry(child), level);
            }
        }
    }

private:
    const Scene& m_scene;
    Pipeline& m_out;

    void Indent(std::size_t level) {
        static constexpr std::string_view kSpaces = "                                ";
        for (std::size_t left = 2 * level; left > 0;) {
            const std::size_t n = std::min(left, kSpaces.size());
            m_out.Text(kSpaces.substr(0, n));
            left -= n;
        }
    }

    void Options(std::string_view item, const std::vector<Option>& options, std::size_t level) {
        if (options.empty()) {
            return;
        }
        Indent(level);
        std::string line = "(";
        line.append(item).append(" ").append(MetafileString(FormatOptions(options))).append(")\n");
        m_out.Text(line);
    }

    static bool IsBare(const SegmentNode& segment) {
        const Attributes& attributes = segment.attributes;
        for (const OptionItem& item : kOptionItems) {
            if (!(attributes.*item.held).empty()) {
                return false;
            }
        }
        return segment.children.Empty() && !attributes.lineWeight;
    }

    void Subsegment(const SegmentNode& sub, std::size_t level) {
        Indent(level);
        m_out.Text("(Segment " + MetafileString(sub.name));
        if (IsBare(sub)) {
            m_out.Text(")\n");
            return;
        }
        m_out.Text('\n');
        Content(sub, level + 1);
        Indent(level);
        m_out.Text(")\n");
    }

    void Points(const std::vector<HC_POINT>& points) { m_out.Points(points.data(), points.size()); }

    // A face as "(i j k ...)", a hole in the face before it as "(hole i j k ...)".
    void Faces(const std::vector<int>& faces) {
        char number[16];
        for (std::size_t i = 0; i < faces.size();) {
            const bool hole = faces[i] < 0;
            const auto n = static_cast<std::size_t>(hole ? -faces[i] : faces[i]);
            m_out.Text(hole ? " (hole " : " (");
            for (std::size_t j = 1; j <= n; ++j) {
                if (j > 1) {
                    m_out.Text(' ');
                }
                const char* end = std::to_chars(number, number + sizeof number, faces[i + j]).ptr;
                m_out.Text(std::string_view(number, static_cast<std::size_t>(end - number)));
            }
            m_out.Text(')');
            i += n + 1;
        }
    }

    // " (colors (r g b) ...)", levels written as points are; nothing for a shell without them.
    void PointColors(const std::vector<PointColor>& colors) {
        if (colors.empty()) {
            return;
        }
        std::vector<HC_POINT> levels;
        levels.reserve(colors.size());
        for (const PointColor& c : colors) {
            levels.push_back(HC_POINT{c.r, c.g, c.b});
        }
        m_out.Text(" (colors");
        // Written before the call returns: the pipeline may hold on to the points until then.
        m_out.Points(levels.data(), levels.size());
        m_out.Drain();
        m_out.Text(')');
    }

    void WriteGeometry(const GeometryNode& node, std::size_t level) {
        Indent(level);
        switch (node.type) {
        case Entity::Type::Polyline:
            m_out.Text("(Polyline");
            Points(node.points);
            m_out.Text(")\n");
            return;
        case Entity::Type::Marker:
            m_out.Text("(Marker");
            m_out.Points(node.points.data(), 1);
            m_out.Text(")\n");
            return;
        case Entity::Type::Shell:
            m_out.Text("(Shell (points");
            Points(node.points);
            m_out.Text(") (faces");
            Faces(node.faces);
            m_out.Text(")");
            PointColors(node.pointColors);
            m_out.Text(")\n");
            return;
        case Entity::Type::Segment:
            return;
        }
    }
};

class StringSink : public ByteSink {
public:
    void Write(const char* data, std::size_t size) override { text.append(data, size); }
    std::string text;
};

} // namespace

void WriteMetafileTo(HC_KEY segment, ByteSink& sink) {
    const Scene& scene = TheSystem().scene;
    const SegmentNode& node = scene.Segment(segment);
    Output output(sink);
    Pipeline pipeline(output);
    pipeline.Text(kMetafileHeader);
    pipeline.Text('\n');
    Writer(scene, pipeline).Content(node, 0);
    pipeline.Drain();
    output.Flush();
}

} // namespace detail

std::string WriteMetafileText(HC_KEY segment) {
    detail::StringSink sink;
    detail::WriteMetafileTo(segment, sink);
    return std::move(sink.text);
}

} // namespace hoops
