// Reading metafile text into a segment, streamed from its source: the content is built as the
// text is read, in a segment that nothing owns, and only a text read whole without fault
// replaces the segment's content.
#include <hoops/HoopsSystem.h>

#include "Metafile.h"
#include "OptionRules.h"
#include "Refusal.h"
#include "System.h"
#include "TextForms.h"
#include "Trace.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

namespace hoops {

MetafileError::MetafileError(const std::string& source, int line, int column,
                             const std::string& what)
    : std::runtime_error(source + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " +
                         what),
      m_line(line), m_column(column) {}

int MetafileError::line() const {
    return m_line;
}
int MetafileError::column() const {
    return m_column;
}

namespace detail {

namespace {

struct Token {
    enum class Kind { Open, Close, String, Atom, End };
    Kind kind = Kind::End;
    // Strings unescaped, atoms as written. Valid until the next token is read.
    std::string_view text;
    int line = 1;
    int column = 1;
};

std::string Describe(const Token& token) {
    switch (token.kind) {
    case Token::Kind::Open:
        return "'('";
    case Token::Kind::Close:
        return "')'";
    case Token::Kind::String:
        return "the text " + ShortLiteral(token.text, 40);
    case Token::Kind::Atom:
        return ShortLiteral(token.text, 40);
    case Token::Kind::End:
        return "the end of the file";
    }
    return "something else";
}

// What is wrong with a word read as a number, if anything.
enum class NumberFault { None, OutOfRange, NotANumber, NotFinite };

// A leading '+' is taken; the rest must be a number of T from end to end.
template <class T> NumberFault ParseNumber(std::string_view text, T& value) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range) {
        return NumberFault::OutOfRange;
    }
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
        return NumberFault::NotANumber;
    }
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(value)) {
            return NumberFault::NotFinite;
        }
    }
    return NumberFault::None;
}

// Tokens scanned in place in a buffer that is refilled from the source as the scan reaches its
// end; only a word being scanned is carried over to the next fill. Texts are copied out as
// they are unescaped. The line and the start of the line are kept as the scan passes them.
class Lexer {
public:
    Lexer(ByteSource& source, const std::string& sourceName)
        : m_source(source), m_sourceName(sourceName), m_buffer(new char[kBufferSize]) {
        ReadHeader();
    }

    [[noreturn]] void Fail(int line, int column, const std::string& what) const {
        throw MetafileError(m_sourceName, line, column, what);
    }
    [[noreturn]] void Fail(const Token& at, const std::string& what) const {
        Fail(at.line, at.column, what);
    }

    Token Next() {
        SkipSpaceAndComments();
        Token token;
        token.line = m_line;
        token.column = Column();
        if (!Available()) {
            return token;
        }
        const char c = m_buffer[m_pos];
        if (c == '(' || c == ')') {
            ++m_pos;
            token.kind = c == '(' ? Token::Kind::Open : Token::Kind::Close;
            return token;
        }
        if (c == '"') {
            ++m_pos;
            token.kind = Token::Kind::String;
            token.text = ScanText(token);
            return token;
        }
        if (c == ';') {
            Fail(m_line, Column(), "a comment must start a line with \";;\"");
        }
        if (!IsWordByte(c)) {
            Fail(m_line, Column(),
                 "the byte " + Literal(std::string_view(&c, 1)) +
                     " cannot start an item, a text or a number");
        }
        token.kind = Token::Kind::Atom;
        token.text = ScanWord(token);
        return token;
    }

    // Points "(x y z)" separated by blanks, read straight from the buffer while each lies
    // whole in it and reads without fault, which is how a saved file's point lists come. The
    // scan stops before the first point it cannot take so (one cut by the buffer's end, or
    // with a newline, a comment or anything refused in it), leaving that to the token path,
    // which reads it alike or reports its fault. Within a line no line counting is needed.
    void ScanPoints(std::vector<HC_POINT>& points) {
        const char* const buffer = m_buffer.get();
        const char* const end = buffer + m_end;
        for (;;) {
            const char* p = SkipBlanks(buffer + m_pos, end);
            if (p == end || *p != '(') {
                return;
            }
            HC_POINT point{};
            p = ScanCoordinates(p + 1, end, point);
            if (p == nullptr) {
                return;
            }
            points.push_back(point);
            m_pos = static_cast<std::size_t>(p - buffer);
        }
    }

private:
    static constexpr std::size_t kBufferSize = std::size_t{256} * 1024;
    // No item name or number comes near this; a longer word is refused before it fills memory.
    static constexpr std::size_t kMaxWord = 4096;

    ByteSource& m_source;
    const std::string& m_sourceName;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    bool m_exhausted = false;
    std::uint64_t m_bufferOffset = 0; // the file offset of m_buffer[0]
    int m_line = 1;
    std::uint64_t m_lineOffset = 0; // the file offset where the line starts
    bool m_lineStart = false;       // only blanks so far on this line
    std::string m_text;             // the last text token, unescaped

    // What a byte is to the scan, looked up in one table.
    enum class Byte : std::uint8_t { Other, Space, Newline, Word };
    static constexpr std::array<Byte, 256> kBytes = [] {
        std::array<Byte, 256> table{};
        for (int c = 0x21; c < 0x100; ++c) {
            table[static_cast<std::size_t>(c)] = Byte::Word;
        }
        for (char c : {'(', ')', '"', ';', '\x7f'}) {
            table[static_cast<unsigned char>(c)] = Byte::Other;
        }
        for (char c : {' ', '\t', '\r', '\f', '\v'}) {
            table[static_cast<unsigned char>(c)] = Byte::Space;
        }
        table['\n'] = Byte::Newline;
        return table;
    }();
    static Byte ClassOf(char c) { return kBytes[static_cast<unsigned char>(c)]; }
    // A byte of an item name or a number: anything but delimiters and control bytes.
    static bool IsWordByte(char c) { return ClassOf(c) == Byte::Word; }

    static const char* SkipBlanks(const char* p, const char* end) {
        while (p < end && ClassOf(*p) == Byte::Space) {
            ++p;
        }
        return p;
    }

    // After a point's '(': its three numbers and ')', all before `end`; the end of the point,
    // or null where the token path must take over.
    static const char* ScanCoordinates(const char* p, const char* end, HC_POINT& point) {
        float* coordinates[] = {&point.x, &point.y, &point.z};
        for (float* c : coordinates) {
            p = SkipBlanks(p, end);
            const char* word = p;
            while (p < end && IsWordByte(*p)) {
                ++p;
            }
            // A word cut by `end` leaves no ')' before it; a long one is left to be refused.
            if (p == word || static_cast<std::size_t>(p - word) > kMaxWord ||
                ParseNumber(std::string_view(word, static_cast<std::size_t>(p - word)), *c) !=
                    NumberFault::None) {
                return nullptr;
            }
        }
        p = SkipBlanks(p, end);
        return p < end && *p == ')' ? p + 1 : nullptr;
    }

    std::uint64_t Offset() const { return m_bufferOffset + m_pos; }
    int Column() const { return static_cast<int>(Offset() - m_lineOffset + 1); }

    // Refills the buffer, keeping the bytes from `keep` on; false at the end of the source.
    bool Refill(std::size_t keep) {
        if (m_exhausted) {
            return false;
        }
        const std::size_t kept = m_end - keep;
        std::memmove(m_buffer.get(), m_buffer.get() + keep, kept);
        m_bufferOffset += keep;
        m_pos -= keep;
        m_end = kept;
        const std::size_t n = m_source.Read(m_buffer.get() + m_end, kBufferSize - m_end);
        if (n == 0) {
            m_exhausted = true;
        }
        m_end += n;
        return n > 0;
    }
    // True when a byte is at m_pos, refilling as needed.
    bool Available() {
        while (m_pos == m_end) {
            [[unlikely]] if (!Refill(m_pos)) {
                return false;
            }
        }
        return true;
    }

    // At a '\n'.
    void NewLine() {
        ++m_line;
        m_lineOffset = Offset() + 1;
    }

    void ReadHeader() {
        const std::string_view header = kMetafileHeader;
        // The header is compared as it arrives: a source that does not start as a metafile is
        // refused at once, not read to its end (which for a device may never come).
        for (std::size_t i = 0; i < header.size(); ++i, ++m_pos) {
            if (!Available() || m_buffer[m_pos] != header[i]) {
                Fail(1, 1, "the first line must be " + Literal(kMetafileHeader));
            }
        }
        while (Available() && m_buffer[m_pos] != '\n') {
            const char c = m_buffer[m_pos];
            if (c != ' ' && c != '\t' && c != '\r') {
                Fail(m_line, Column(), "the first line must be " + Literal(kMetafileHeader));
            }
            ++m_pos;
        }
    }

    void SkipSpaceAndComments() {
        while (Available()) {
            const char* buffer = m_buffer.get();
            while (m_pos < m_end) {
                const Byte kind = ClassOf(buffer[m_pos]);
                if (kind == Byte::Space) {
                    ++m_pos;
                } else if (kind == Byte::Newline) {
                    NewLine();
                    m_lineStart = true;
                    ++m_pos;
                } else if (buffer[m_pos] == ';' && m_lineStart && StartsComment()) {
                    SkipComment();
                    buffer = m_buffer.get();
                } else {
                    m_lineStart = false;
                    return;
                }
            }
        }
    }

    // At a ';': whether a second one follows.
    bool StartsComment() {
        if (m_pos + 1 == m_end) {
            Refill(m_pos);
        }
        return m_pos + 1 < m_end && m_buffer[m_pos + 1] == ';';
    }

    // Up to the end of the line, which the caller counts.
    void SkipComment() {
        while (Available()) {
            const char* begin = m_buffer.get() + m_pos;
            const auto* newline = static_cast<const char*>(std::memchr(begin, '\n', m_end - m_pos));
            if (newline) {
                m_pos += static_cast<std::size_t>(newline - begin);
                return;
            }
            m_pos = m_end;
        }
    }

    // After the opening quote: the text up to the closing one, unescaped.
    std::string_view ScanText(const Token& token) {
        m_text.clear();
        for (;;) {
            if (!Available()) {
                Fail(token, "unterminated text");
            }
            const char c = m_buffer[m_pos];
            if (c == '"') {
                ++m_pos;
                return m_text;
            }
            if (c == '\0') {
                Fail(m_line, Column(), "a text cannot hold a NUL byte");
            }
            if (c == '\\') {
                const int line = m_line;
                const int at = Column();
                ++m_pos;
                if (!Available() || (m_buffer[m_pos] != '"' && m_buffer[m_pos] != '\\')) {
                    Fail(line, at, "unknown escape in a text (only \\\" and \\\\)");
                }
            } else if (c == '\n') {
                NewLine();
            }
            m_text += m_buffer[m_pos];
            ++m_pos;
        }
    }

    // A word in place in the buffer; one that reaches the buffer's end is moved to its start
    // and the rest read after it.
    std::string_view ScanWord(const Token& token) {
        std::size_t begin = m_pos;
        for (;;) {
            const char* buffer = m_buffer.get();
            while (m_pos < m_end && IsWordByte(buffer[m_pos])) {
                ++m_pos;
            }
            if (m_pos - begin > kMaxWord) {
                Fail(token, "a word of more than " + std::to_string(kMaxWord) + " bytes");
            }
            if (m_pos < m_end) {
                break;
            }
            const std::size_t scanned = m_pos - begin;
            const bool more = Refill(begin); // moves the word to the buffer's start
            begin = m_pos - scanned;
            if (!more) {
                break;
            }
        }
        return std::string_view(m_buffer.get() + begin, m_pos - begin);
    }
};

// Reads the text into a segment as it scans it, asking the source now and then whether to go
// on; a fault leaves in the segment what was read up to it.
class Reader {
public:
    Reader(ByteSource& source, const std::string& sourceName, Scene& scene, int baseDepth)
        : m_lexer(source, sourceName), m_source(source), m_scene(scene), m_baseDepth(baseDepth) {}

    void ReadInto(HC_KEY segment) { ReadContent(segment, nullptr, 0); }

private:
    using ItemReader = void (Reader::*)(HC_KEY segment, const Token& open, int depth);
    struct Item {
        std::string_view name;
        ItemReader read;
    };
    // The items other than option texts (which kOptionItems lists).
    static const Item kItems[];
    static constexpr std::size_t kPollEvery = 16384;

    Lexer m_lexer;
    ByteSource& m_source;
    Scene& m_scene;
    int m_baseDepth;
    std::size_t m_items = 0; // segments and geometry added

    [[noreturn]] void Fail(const Token& at, const std::string& what) { m_lexer.Fail(at, what); }

    Token Expect(Token::Kind kind, const char* what) {
        Token token = m_lexer.Next();
        if (token.kind != kind) {
            Fail(token, std::string("expected ") + what + ", found " + Describe(token));
        }
        return token;
    }

    // Every so many items: the bytes of a dense file build more than its size suggests.
    void CountItem() {
        if (++m_items % kPollEvery == 0) {
            m_source.Poll();
        }
    }

    Attributes& AttributesOf(HC_KEY segment) { return m_scene.Segment(segment).attributes; }

    // Items up to the end of the file (top level) or the ')' closing the segment opened at
    // `open`.
    void ReadContent(HC_KEY segment, const Token* open, int depth) {
        for (;;) {
            const Token token = m_lexer.Next();
            if (token.kind == Token::Kind::End) {
                if (open) {
                    Fail(*open, "this (Segment is not closed");
                }
                break;
            }
            if (token.kind == Token::Kind::Close) {
                if (!open) {
                    Fail(token, "a ')' that closes nothing");
                }
                break;
            }
            if (token.kind != Token::Kind::Open) {
                Fail(token, "expected '(' to start an item, found " + Describe(token));
            }
            ReadNextItem(segment, token, depth);
        }
    }

    void ReadNextItem(HC_KEY segment, const Token& open, int depth);

    void ReadSegmentItem(HC_KEY segment, const Token& open, int depth) {
        const Token nameToken = Expect(Token::Kind::String, "the segment's name in quotes");
        const std::string name(nameToken.text);
        try {
            CheckSegmentName(name);
        } catch (const Refusal& e) {
            Fail(nameToken, e.what());
        }
        if (m_scene.Subsegment(segment, name)) {
            Fail(nameToken, "a second segment named " + ShortLiteral(name));
        }
        // The levels left below the segment read into, which may itself lie deep.
        const int levels = kMaxSegmentDepth - m_baseDepth;
        if (depth + 1 > levels) {
            Fail(open, "segments cannot nest deeper than " + std::to_string(levels) + " levels");
        }
        CountItem();
        ReadContent(m_scene.AddSegment(segment, name), &open, depth + 1);
    }

    void AddGeometry(HC_KEY segment, GeometryNode geometry) {
        CountItem();
        m_scene.AddGeometry(segment, std::move(geometry));
    }

    void ReadLineWeight(HC_KEY segment, const Token&, int) {
        const Token number = Expect(Token::Kind::Atom, "a line weight");
        const double weight = ToNumber<double>(number);
        if (weight < 0) {
            Fail(number, "a line weight cannot be negative");
        }
        AttributesOf(segment).lineWeight = weight;
        Expect(Token::Kind::Close, "')' after the line weight");
    }

    void ReadPolyline(HC_KEY segment, const Token& open, int) {
        GeometryNode polyline;
        polyline.type = Entity::Type::Polyline;
        ReadPoints(polyline.points);
        if (polyline.points.size() < 2) {
            Fail(open, "a polyline needs at least 2 points");
        }
        AddGeometry(segment, std::move(polyline));
    }

    void ReadMarker(HC_KEY segment, const Token&, int) {
        GeometryNode marker;
        marker.type = Entity::Type::Marker;
        Expect(Token::Kind::Open, "'(' starting the marker's point");
        marker.points.push_back(ReadPoint());
        Expect(Token::Kind::Close, "')' after the marker's point");
        AddGeometry(segment, std::move(marker));
    }

    void ReadShell(HC_KEY segment, const Token& open, int) {
        GeometryNode shell;
        shell.type = Entity::Type::Shell;
        ReadShellBody(open, shell);
        AddGeometry(segment, std::move(shell));
    }

    void ReadOptions(OptionKind kind, std::vector<Option>& held) {
        const Token text = Expect(Token::Kind::String, "the option text in quotes");
        try {
            MergeOptions(kind, held, ParseChecked(kind, std::string(text.text)));
        } catch (const OptionTextError& e) {
            Fail(text, e.what());
        }
        Expect(Token::Kind::Close, "')' after the option text");
    }

    template <class T> T ToNumber(const Token& token) {
        T value{};
        switch (ParseNumber(token.text, value)) {
        case NumberFault::None:
            break;
        case NumberFault::OutOfRange:
            Fail(token, "the number " + ShortLiteral(token.text, 40) + " is out of range");
        case NumberFault::NotANumber:
            Fail(token, "expected a number, found " + Describe(token));
        case NumberFault::NotFinite:
            Fail(token, "the number " + ShortLiteral(token.text, 40) + " is not finite");
        }
        return value;
    }

    // After its '(': three numbers and ')'.
    HC_POINT ReadPoint() {
        HC_POINT p{};
        float* coordinates[] = {&p.x, &p.y, &p.z};
        for (float* c : coordinates) {
            const Token token = m_lexer.Next();
            if (token.kind != Token::Kind::Atom) {
                Fail(token, "a point needs 3 numbers, found " + Describe(token));
            }
            *c = ToNumber<float>(token);
        }
        const Token close = m_lexer.Next();
        if (close.kind != Token::Kind::Close) {
            Fail(close, "a point has 3 numbers, found " + Describe(close) + " after them");
        }
        return p;
    }

    // Points up to the ')' that closes the list: as many at a time as the lexer can take
    // straight from its buffer, and one by tokens where it cannot.
    void ReadPoints(std::vector<HC_POINT>& points) {
        for (;;) {
            m_lexer.ScanPoints(points);
            const Token token = m_lexer.Next();
            if (token.kind == Token::Kind::Close) {
                return;
            }
            if (token.kind != Token::Kind::Open) {
                Fail(token, "expected '(' starting a point, found " + Describe(token));
            }
            points.push_back(ReadPoint());
        }
    }

    Token ExpectWord(std::string_view word) {
        std::string quoted = "\"";
        quoted.append(word).append("\"");
        Token token = Expect(Token::Kind::Atom, quoted.c_str());
        if (token.text != word) {
            Fail(token, "expected " + quoted + ", found " + Describe(token));
        }
        return token;
    }

    void ReadShellBody(const Token& open, GeometryNode& shell) {
        Expect(Token::Kind::Open, "'(' starting the shell's points");
        const Token pointsWord = ExpectWord("points");
        const int pointsLine = pointsWord.line;
        const int pointsColumn = pointsWord.column;
        ReadPoints(shell.points);
        if (shell.points.empty()) {
            m_lexer.Fail(pointsLine, pointsColumn, "a shell needs at least 1 point");
        }
        Expect(Token::Kind::Open, "'(' starting the shell's faces");
        ExpectWord("faces");
        for (;;) {
            const Token token = m_lexer.Next();
            if (token.kind == Token::Kind::Close) {
                break;
            }
            if (token.kind != Token::Kind::Open) {
                Fail(token, "expected '(' starting a face, found " + Describe(token));
            }
            ReadFace(token, shell);
        }
        Token close = m_lexer.Next();
        if (close.kind == Token::Kind::Open) {
            ReadPointColors(shell);
            close = m_lexer.Next();
        }
        if (close.kind != Token::Kind::Close) {
            Fail(close, "expected ')' closing the shell that starts at line " +
                            std::to_string(open.line) + ", found " + Describe(close));
        }
    }

    // After its '(': "colors" and a colour "(r g b)" per point of the shell, each level from 0
    // to 1, up to ')'.
    void ReadPointColors(GeometryNode& shell) {
        const Token word = ExpectWord("colors");
        std::vector<HC_POINT> levels;
        ReadPoints(levels);
        if (levels.size() != shell.points.size()) {
            m_lexer.Fail(word.line, word.column,
                         "the shell has " + std::to_string(shell.points.size()) + " points but " +
                             std::to_string(levels.size()) + " colours (one per point)");
        }
        shell.pointColors.reserve(levels.size());
        for (std::size_t i = 0; i < levels.size(); ++i) {
            const HC_POINT& c = levels[i];
            if (!(c.x >= 0 && c.x <= 1 && c.y >= 0 && c.y <= 1 && c.z >= 0 && c.z <= 1)) {
                m_lexer.Fail(word.line, word.column,
                             "colour " + std::to_string(i) + " " + FormatPoint(c) +
                                 " has a level outside 0 to 1");
            }
            shell.pointColors.push_back(PointColor{c.x, c.y, c.z});
        }
    }

    // After the face's '(': point indices up to ')', or "hole" and the indices of a hole in the
    // face before it.
    void ReadFace(const Token& open, GeometryNode& shell) {
        const std::size_t countAt = shell.faces.size();
        shell.faces.push_back(0);
        bool hole = false;
        for (bool first = true;; first = false) {
            const Token index = m_lexer.Next();
            if (index.kind == Token::Kind::Close) {
                break;
            }
            if (first && index.kind == Token::Kind::Atom && index.text == "hole") {
                if (countAt == 0) {
                    Fail(index, "a hole needs a face before it to be in");
                }
                hole = true;
                continue;
            }
            if (index.kind != Token::Kind::Atom) {
                Fail(index, "expected a point index, found " + Describe(index));
            }
            const int i = ToNumber<int>(index);
            if (i < 0 || static_cast<std::size_t>(i) >= shell.points.size()) {
                Fail(index, "the shell has no point " + std::to_string(i) + " (it has " +
                                std::to_string(shell.points.size()) + ")");
            }
            shell.faces.push_back(i);
        }
        const std::size_t count = shell.faces.size() - countAt - 1;
        if (count < 3) {
            Fail(open, hole ? "a hole needs at least 3 points" : "a face needs at least 3 points");
        }
        shell.faces[countAt] = hole ? -static_cast<int>(count) : static_cast<int>(count);
    }
};

const Reader::Item Reader::kItems[] = {
    {"Segment", &Reader::ReadSegmentItem}, {"Line_Weight", &Reader::ReadLineWeight},
    {"Polyline", &Reader::ReadPolyline},   {"Marker", &Reader::ReadMarker},
    {"Shell", &Reader::ReadShell},
};

void Reader::ReadNextItem(HC_KEY segment, const Token& open, int depth) {
    const Token keyword = Expect(Token::Kind::Atom, "an item name");
    for (const OptionItem& item : kOptionItems) {
        if (keyword.text == item.name) {
            ReadOptions(item.kind, AttributesOf(segment).*item.held);
            return;
        }
    }
    for (const Item& item : kItems) {
        if (keyword.text == item.name) {
            (this->*item.read)(segment, open, depth);
            return;
        }
    }
    Fail(keyword, "unknown item " + ShortLiteral(keyword.text, 40));
}

} // namespace

} // namespace detail

namespace detail {

namespace {

// A text in memory, a buffer's worth at a time.
class TextSource : public ByteSource {
public:
    explicit TextSource(std::string_view text) : m_text(text) {}
    std::size_t Read(char* data, std::size_t size) override {
        const std::size_t n = std::min(size, m_text.size());
        std::copy_n(m_text.data(), n, data);
        m_text.remove_prefix(n);
        return n;
    }

private:
    std::string_view m_text;
};

// Whatever the caller's function reads.
class FunctionSource : public ByteSource {
public:
    explicit FunctionSource(const MetafileReadFunction& read) : m_read(read) {}
    std::size_t Read(char* data, std::size_t size) override {
        return std::min(m_read(data, size), size);
    }

private:
    const MetafileReadFunction& m_read;
};

} // namespace

void ReadMetafileFrom(HC_KEY segment, ByteSource& source, const std::string& sourceName) {
    System& system = TheSystem();
    Scene& scene = system.scene;
    const int depth = scene.Segment(segment).depth;
    for (HC_KEY open : system.open) {
        if (open != segment && scene.IsWithin(open, segment)) {
            throw std::invalid_argument("cannot replace the content of segment " +
                                        std::to_string(segment) + ": segment " +
                                        std::to_string(open) + " below it is open");
        }
    }
    // The content is built in a segment of its own and swapped in only when it is whole, so
    // that a load failing or stopped part way (by a fault, the progress hook or a failed
    // allocation) leaves the segment as it was.
    const HC_KEY staging = scene.AddDetachedSegment(segment);
    try {
        Reader(source, sourceName, scene, depth).ReadInto(staging);
        source.Poll(); // the last bytes may have been read since the last report
        scene.SwapContent(segment, staging);
    } catch (...) {
        scene.Remove(staging);
        throw;
    }
    scene.Remove(staging); // now holding the old content
}

} // namespace detail

void ReadMetafileStream(HC_KEY segment, const MetafileReadFunction& read,
                        const std::string& sourceName) {
    detail::FunctionSource source(read);
    detail::ReadMetafileFrom(segment, source, sourceName);
}

void ReadMetafileText(HC_KEY segment, const std::string& text, const std::string& sourceName) {
    detail::TextSource source(text);
    detail::ReadMetafileFrom(segment, source, sourceName);
}

} // namespace hoops
