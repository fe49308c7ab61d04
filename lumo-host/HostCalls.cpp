/*
 * Turns the argument words of lumo-host into calls, and results back into text. ParseCalls walks
 * the words once: a command name starts a call, and AddArgument files each later word as a named
 * or positional value, which ValueFor converts by the declared property type. A failed conversion
 * throws UsageError out of ParseCalls, so the caller gets a complete list or none, and main.cpp
 * parses everything before it runs the first command. DescribeCall prints the words kept beside
 * the converted values.
 */
#include "HostCalls.h"

#include <lumocore/Utf8.h>

#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

namespace LumoHost {

namespace {

// The wide form of a UTF-8 word; throws UsageError for bytes that are no UTF-8, naming the word.
std::wstring FromUtf8(const std::string& word) {
    std::size_t bad = 0;
    std::optional<std::wstring> wide = LumoCore::FromUtf8(word, &bad);
    if (!wide) {
        // The message counts bytes from 1, so an offset of 0 is shown as byte 1.
        throw UsageError("'" + word + "' is not valid UTF-8 (byte " + std::to_string(bad + 1) +
                         ")");
    }
    return std::move(*wide);
}

UsageError NotIds(const std::string& text, const std::string& where) {
    return UsageError(where + ": '" + text +
                      "' is no list of ids (decimal numbers separated by commas)");
}

// Converts one comma-separated piece per round. For "12,7" the first round reads positions 0 and
// 1, giving 12, and the second starts at 3 and ends with the text, giving 7. An empty text is the
// empty list, not an error.
std::vector<std::uint64_t> ParseIds(const std::string& text, const std::string& where) {
    std::vector<std::uint64_t> ids;
    if (text.empty()) {
        return ids;
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t end = std::min(text.find(',', start), text.size());
        std::uint64_t id = 0;
        const char* first = text.data() + start;
        const char* last = text.data() + end;
        const auto [stop, error] = std::from_chars(first, last, id);
        // The whole piece must be digits that fit 64 unsigned bits: a sign, a blank, trailing
        // letters, a value above 18446744073709551615 and an empty piece, as in "1,,2" or "1,",
        // are refused.
        if (error != std::errc() || stop != last || first == last) {
            throw NotIds(text, where);
        }
        ids.push_back(id);
        if (end == text.size()) {
            return ids;
        }
        start = end + 1;
    }
}

// The value of one argument word for a property of the given type name; a property that is not
// declared takes the word as text, and the call's own check reports it.
std::shared_ptr<const WeakValue> ValueFor(const std::string& typeName, const std::string& text,
                                          const std::string& where) {
    if (typeName == "bool") {
        if (text == "true" || text == "false") {
            return WeakValue::MakeBool(text == "true");
        }
        throw UsageError(where + ": '" + text + "' is no bool (true or false)");
    }
    if (typeName == "int") {
        std::int64_t number = 0;
        const char* last = text.data() + text.size();
        const auto [stop, error] = std::from_chars(text.data(), last, number);
        // Requiring stop to reach the end refuses "3x", which from_chars alone would accept as 3.
        // A leading minus is accepted, a leading plus is not.
        if (error != std::errc() || stop != last || text.empty()) {
            throw UsageError(where + ": '" + text + "' is no integer");
        }
        return WeakValue::MakeInteger(number);
    }
    if (typeName == "list of ids") {
        return WeakValue::MakeIdList(ParseIds(text, where));
    }
    return WeakValue::MakeWText(FromUtf8(text));
}

const PropertyDeclaration* FindInput(const CommandDeclaration& declaration,
                                     const std::string& name) {
    for (const auto& property : declaration.properties) {
        if (property.name == name) {
            return &property;
        }
    }
    return nullptr;
}

// The length of the name in "name=value" when the word starts with a name (letters, digits, '_')
// and '=', else 0: a word like "a = b" is a value.
std::size_t NameLength(const std::string& word) {
    std::size_t i = 0;
    while (i < word.size() &&
           (std::isalnum(static_cast<unsigned char>(word[i])) != 0 || word[i] == '_')) {
        ++i;
    }
    // "width=3" gives 5; "=3" and "width" give 0, which the caller takes as a value by position.
    return i > 0 && i < word.size() && word[i] == '=' ? i : 0;
}

// Files one word under the call's named or positional values. Named words take up no position:
// after "3 width=4 5" the positional values come from 3 and 5, at positions 0 and 1.
void AddArgument(const CommandRegistration& command, const std::string& word, HostCall& call) {
    const CommandDeclaration& declaration = command.declaration;
    const std::string where = declaration.name + " argument '" + word + "'";
    const std::size_t equals = NameLength(word);
    if (equals != 0) {
        // The split is at the first '=', so "name=a=b" gives the value "a=b".
        const std::string name = word.substr(0, equals);
        const PropertyDeclaration* property = FindInput(declaration, name);
        call.call.named.emplace_back(name,
                                     ValueFor(property != nullptr ? property->typeName : "str",
                                              word.substr(equals + 1), where));
        return;
    }
    const std::size_t position = call.call.positional.size();
    const PropertyDeclaration* property =
        position < declaration.argumentNames.size()
            ? FindInput(declaration, declaration.argumentNames[position])
            : nullptr;
    call.call.positional.push_back(
        ValueFor(property != nullptr ? property->typeName : "str", word, where));
}

// Works byte by byte; the unsigned copy keeps bytes from 0x80 up out of the control range, so
// UTF-8 sequences pass unchanged. A tab becomes \x09.
void AppendEscaped(std::string& out, const std::string& text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
}

} // namespace

std::vector<HostCall> ParseCalls(const OrbStrongModule& module,
                                 const std::vector<std::string>& words) {
    std::vector<HostCall> calls;
    const CommandRegistration* current = nullptr;
    for (const std::string& word : words) {
        // The command lookup comes first, so a word equal to a command name starts a new call even
        // where a text argument was meant.
        if (const CommandRegistration* command = module.FindCommand(word)) {
            current = command;
            calls.push_back(HostCall{word, {}, {}});
            continue;
        }
        if (current == nullptr) {
            throw UsageError("'" + word + "' is no command of the module " + module.GetName());
        }
        AddArgument(*current, word, calls.back());
        calls.back().words.push_back(word);
    }
    return calls;
}

std::string DescribeCall(const OrbStrongModule& module, const HostCall& call) {
    std::string text = module.QualifiedName(call.command) + "(";
    for (std::size_t i = 0; i < call.words.size(); ++i) {
        text += (i == 0 ? "" : ", ") + call.words[i];
    }
    return text + ")";
}

std::string FormatValue(const WeakValue* value) {
    if (value == nullptr) {
        return "nothing";
    }
    switch (value->GetKind()) {
    case WeakValue::Kind::Bool:
        return *value->AsBool() ? "true" : "false";
    case WeakValue::Kind::Integer:
        return std::to_string(*value->AsInteger());
    case WeakValue::Kind::WText: {
        std::string out = "\"";
        AppendEscaped(out, LumoCore::ToUtf8Lossy(*value->AsWText()));
        return out + "\"";
    }
    case WeakValue::Kind::IdList: {
        std::string out = "[";
        for (const std::uint64_t id : *value->AsIdList()) {
            // A size of 1 means that only the bracket is there, so the first id gets no comma.
            out += (out.size() == 1 ? "" : ", ") + std::to_string(id);
        }
        return out + "]";
    }
    case WeakValue::Kind::Empty:
        break;
    }
    return "nothing";
}

} // namespace LumoHost
