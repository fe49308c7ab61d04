// Reading metafile text into a segment: the whole text is read and checked first; only a text
// without fault replaces the segment's content.
#include <hoops/HoopsSystem.h>

#include "Metafile.h"
#include "OptionRules.h"
#include "Refusal.h"
#include "System.h"
#include "TextForms.h"

#include <charconv>
#include <cmath>
#include <memory>
#include <set>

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
    std::string text; // strings unescaped; atoms as written
    int line = 1;
    int column = 1;
};

std::string describe(const Token& token) {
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

class Lexer {
public:
    Lexer(std::string_view text, const std::string& source) : m_text(text), m_source(source) {
        if (m_text.substr(0, kMetafileHeader.size()) != kMetafileHeader)
            fail(1, 1, "the first line must be " + Literal(kMetafileHeader));
        m_pos = kMetafileHeader.size();
        m_column = static_cast<int>(m_pos) + 1;
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\r'))
            advance();
        if (!atEnd() && peek() != '\n')
            fail(m_line, m_column, "the first line must be " + Literal(kMetafileHeader));
    }

    [[noreturn]] void fail(int line, int column, const std::string& what) const {
        throw MetafileError(m_source, line, column, what);
    }
    [[noreturn]] void fail(const Token& at, const std::string& what) const {
        fail(at.line, at.column, what);
    }

    Token next() {
        skipSpaceAndComments();
        Token token;
        token.line = m_line;
        token.column = m_column;
        if (atEnd())
            return token;
        const char c = peek();
        if (c == '(' || c == ')') {
            advance();
            token.kind = c == '(' ? Token::Kind::Open : Token::Kind::Close;
            return token;
        }
        if (c == '"') {
            token.kind = Token::Kind::String;
            advance();
            for (;;) {
                if (atEnd())
                    fail(token, "unterminated text");
                const char d = peek();
                if (d == '"') {
                    advance();
                    return token;
                }
                if (d == '\\') {
                    const int line = m_line;
                    const int column = m_column;
                    advance();
                    if (atEnd() || (peek() != '"' && peek() != '\\'))
                        fail(line, column, "unknown escape in a text (only \\\" and \\\\)");
                }
                token.text += peek();
                advance();
            }
        }
        if (c == ';')
            fail(m_line, m_column, "a comment must start a line with \";;\"");
        token.kind = Token::Kind::Atom;
        while (!atEnd() && !isDelimiter(peek())) {
            token.text += peek();
            advance();
        }
        return token;
    }

private:
    std::string_view m_text;
    const std::string& m_source;
    std::size_t m_pos = 0;
    int m_line = 1;
    int m_column = 1;
    bool m_lineStart = false; // only blanks so far on this line

    bool atEnd() const { return m_pos >= m_text.size(); }
    char peek() const { return m_text[m_pos]; }

    static bool isSpace(char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    }
    static bool isDelimiter(char c) {
        return isSpace(c) || c == '(' || c == ')' || c == '"' || c == ';';
    }

    void advance() {
        if (m_text[m_pos] == '\n') {
            ++m_line;
            m_column = 1;
            m_lineStart = true;
        } else {
            ++m_column;
            if (!isSpace(m_text[m_pos]))
                m_lineStart = false;
        }
        ++m_pos;
    }

    void skipSpaceAndComments() {
        while (!atEnd()) {
            if (isSpace(peek())) {
                advance();
            } else if (m_lineStart && m_text.substr(m_pos, 2) == ";;") {
                while (!atEnd() && peek() != '\n')
                    advance();
            } else {
                return;
            }
        }
    }
};

struct ReadSegment;

struct ReadItem {
    std::unique_ptr<ReadSegment> segment; // or else the geometry
    GeometryNode geometry;
};

struct ReadSegment {
    std::string name;
    Attributes attributes;
    std::vector<ReadItem> items;
};

class Reader {
public:
    Reader(std::string_view text, const std::string& source, int baseDepth)
        : m_lexer(text, source), m_baseDepth(baseDepth) {}

    ReadSegment read() {
        ReadSegment top;
        readContent(top, nullptr, 0);
        return top;
    }

private:
    Lexer m_lexer;
    int m_baseDepth;

    [[noreturn]] void fail(const Token& at, const std::string& what) { m_lexer.fail(at, what); }

    Token expect(Token::Kind kind, const char* what) {
        Token token = m_lexer.next();
        if (token.kind != kind)
            fail(token, std::string("expected ") + what + ", found " + describe(token));
        return token;
    }

    // Items up to the end of the file (top level) or the ')' closing the segment opened at
    // `open`.
    void readContent(ReadSegment& segment, const Token* open, int depth) {
        std::set<std::string> names;
        for (;;) {
            Token token = m_lexer.next();
            if (token.kind == Token::Kind::End) {
                if (open)
                    fail(*open, "this (Segment is not closed");
                return;
            }
            if (token.kind == Token::Kind::Close) {
                if (!open)
                    fail(token, "a ')' that closes nothing");
                return;
            }
            if (token.kind != Token::Kind::Open)
                fail(token, "expected '(' to start an item, found " + describe(token));
            readItem(segment, token, depth, names);
        }
    }

    void readItem(ReadSegment& segment, const Token& open, int depth,
                  std::set<std::string>& names) {
        const Token keyword = expect(Token::Kind::Atom, "an item name");
        const std::string& k = keyword.text;
        if (k == "Segment") {
            const Token name = expect(Token::Kind::String, "the segment's name in quotes");
            try {
                CheckSegmentName(name.text);
            } catch (const Refusal& e) {
                fail(name, e.what());
            }
            if (!names.insert(name.text).second)
                fail(name, "a second segment named " + ShortLiteral(name.text));
            if (m_baseDepth + depth + 1 > kMaxSegmentDepth)
                fail(open, "segments cannot nest deeper than " + std::to_string(kMaxSegmentDepth) +
                               " levels");
            ReadItem item;
            item.segment = std::make_unique<ReadSegment>();
            item.segment->name = name.text;
            readContent(*item.segment, &open, depth + 1);
            segment.items.push_back(std::move(item));
        } else if (k == "Rendering_Options") {
            readOptions(OptionKind::Rendering, segment.attributes.rendering);
        } else if (k == "Heuristics") {
            readOptions(OptionKind::Heuristics, segment.attributes.heuristics);
        } else if (k == "Driver_Options") {
            readOptions(OptionKind::Driver, segment.attributes.driver);
        } else if (k == "Color") {
            readOptions(OptionKind::Color, segment.attributes.color);
        } else if (k == "Line_Weight") {
            const Token number = expect(Token::Kind::Atom, "a line weight");
            const double weight = toNumber<double>(number);
            if (weight < 0)
                fail(number, "a line weight cannot be negative");
            segment.attributes.lineWeight = weight;
            expect(Token::Kind::Close, "')' after the line weight");
        } else if (k == "Polyline") {
            ReadItem item;
            item.geometry.type = Entity::Type::Polyline;
            item.geometry.points = readPoints();
            if (item.geometry.points.size() < 2)
                fail(open, "a polyline needs at least 2 points");
            segment.items.push_back(std::move(item));
        } else if (k == "Marker") {
            ReadItem item;
            item.geometry.type = Entity::Type::Marker;
            expect(Token::Kind::Open, "'(' starting the marker's point");
            item.geometry.points.push_back(readPoint());
            expect(Token::Kind::Close, "')' after the marker's point");
            segment.items.push_back(std::move(item));
        } else if (k == "Shell") {
            ReadItem item;
            item.geometry.type = Entity::Type::Shell;
            readShell(open, item.geometry);
            segment.items.push_back(std::move(item));
        } else {
            fail(keyword, "unknown item " + ShortLiteral(k, 40));
        }
    }

    void readOptions(OptionKind kind, std::vector<Option>& held) {
        const Token text = expect(Token::Kind::String, "the option text in quotes");
        try {
            MergeOptions(kind, held, ParseChecked(kind, text.text));
        } catch (const OptionTextError& e) {
            fail(text, e.what());
        }
        expect(Token::Kind::Close, "')' after the option text");
    }

    template <class T> T toNumber(const Token& token) {
        std::string_view text = token.text;
        if (!text.empty() && text.front() == '+')
            text.remove_prefix(1);
        T value{};
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec == std::errc::result_out_of_range)
            fail(token, "the number " + ShortLiteral(token.text, 40) + " is out of range");
        if (ec != std::errc() || end != text.data() + text.size() || text.empty())
            fail(token, "expected a number, found " + describe(token));
        if constexpr (std::is_floating_point_v<T>) {
            if (!std::isfinite(value))
                fail(token, "the number " + ShortLiteral(token.text, 40) + " is not finite");
        }
        return value;
    }

    // After its '(': three numbers and ')'.
    HC_POINT readPoint() {
        HC_POINT p{};
        float* coordinates[] = {&p.x, &p.y, &p.z};
        for (float* c : coordinates) {
            const Token token = m_lexer.next();
            if (token.kind != Token::Kind::Atom)
                fail(token, "a point needs 3 numbers, found " + describe(token));
            *c = toNumber<float>(token);
        }
        const Token close = m_lexer.next();
        if (close.kind != Token::Kind::Close)
            fail(close, "a point has 3 numbers, found " + describe(close) + " after them");
        return p;
    }

    // Points up to the ')' that closes the list.
    std::vector<HC_POINT> readPoints() {
        std::vector<HC_POINT> points;
        for (;;) {
            const Token token = m_lexer.next();
            if (token.kind == Token::Kind::Close)
                return points;
            if (token.kind != Token::Kind::Open)
                fail(token, "expected '(' starting a point, found " + describe(token));
            points.push_back(readPoint());
        }
    }

    void readShell(const Token& open, GeometryNode& shell) {
        expect(Token::Kind::Open, "'(' starting the shell's points");
        const Token points = expect(Token::Kind::Atom, "\"points\"");
        if (points.text != "points")
            fail(points, "expected \"points\", found " + describe(points));
        shell.points = readPoints();
        if (shell.points.empty())
            fail(points, "a shell needs at least 1 point");
        expect(Token::Kind::Open, "'(' starting the shell's faces");
        const Token faces = expect(Token::Kind::Atom, "\"faces\"");
        if (faces.text != "faces")
            fail(faces, "expected \"faces\", found " + describe(faces));
        for (;;) {
            const Token token = m_lexer.next();
            if (token.kind == Token::Kind::Close)
                break;
            if (token.kind != Token::Kind::Open)
                fail(token, "expected '(' starting a face, found " + describe(token));
            std::vector<int> face;
            for (;;) {
                const Token index = m_lexer.next();
                if (index.kind == Token::Kind::Close)
                    break;
                if (index.kind != Token::Kind::Atom)
                    fail(index, "expected a point index, found " + describe(index));
                const int i = toNumber<int>(index);
                if (i < 0 || static_cast<std::size_t>(i) >= shell.points.size())
                    fail(index, "the shell has no point " + std::to_string(i) + " (it has " +
                                    std::to_string(shell.points.size()) + ")");
                face.push_back(i);
            }
            if (face.size() < 3)
                fail(token, "a face needs at least 3 points");
            shell.faces.push_back(static_cast<int>(face.size()));
            shell.faces.insert(shell.faces.end(), face.begin(), face.end());
        }
        const Token close = m_lexer.next();
        if (close.kind != Token::Kind::Close)
            fail(close, "expected ')' closing the shell that starts at line " +
                            std::to_string(open.line) + ", found " + describe(close));
    }
};

void apply(Scene& scene, HC_KEY at, ReadSegment& content) {
    scene.Segment(at).attributes = std::move(content.attributes);
    for (ReadItem& item : content.items) {
        if (item.segment)
            apply(scene, scene.AddSegment(at, item.segment->name), *item.segment);
        else
            scene.AddGeometry(at, std::move(item.geometry));
    }
}

} // namespace

} // namespace detail

void ReadMetafileText(HC_KEY segment, const std::string& text, const std::string& sourceName) {
    detail::System& system = detail::TheSystem();
    detail::Scene& scene = system.scene;
    const detail::SegmentNode& target = scene.Segment(segment);
    for (HC_KEY open : system.open)
        if (open != segment && scene.IsWithin(open, segment))
            throw std::invalid_argument("cannot replace the content of segment " +
                                        std::to_string(segment) + ": segment " +
                                        std::to_string(open) + " below it is open");
    detail::ReadSegment content = detail::Reader(text, sourceName, target.depth).read();
    scene.ClearContent(segment);
    detail::apply(scene, segment, content);
}

} // namespace hoops
