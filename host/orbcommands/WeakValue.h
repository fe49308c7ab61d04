// The infrastructure's dynamically typed value. Script engines turn their script values into
// WeakValues and back; commands see them only through the type tags (StrongTypes.h).
#pragma once

#include <orbcommands/OrbCommandsExport.h>

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

class ORBCOMMANDS_API WeakValue {
public:
    enum class Kind { Empty, Bool, Integer, WText, IdList };

    WeakValue() = default;
    explicit WeakValue(bool value);
    explicit WeakValue(std::int64_t value);
    explicit WeakValue(std::wstring value);
    // A wide literal is text; without this it would silently become a bool.
    explicit WeakValue(const wchar_t* value);
    WeakValue(const char*) = delete;
    explicit WeakValue(std::vector<std::uint64_t> value);

    static std::shared_ptr<WeakValue> MakeBool(bool value);
    static std::shared_ptr<WeakValue> MakeInteger(std::int64_t value);
    static std::shared_ptr<WeakValue> MakeWText(std::wstring value);
    static std::shared_ptr<WeakValue> MakeIdList(std::vector<std::uint64_t> value);

    Kind GetKind() const;
    // Names of the kinds as messages show them: "nothing", "bool", "integer", "text", "id list".
    static const char* KindName(Kind kind);

    // Each accessor returns null when the value holds another kind. Inline: every command call
    // reads its values through them.
    const bool* AsBool() const { return std::get_if<bool>(&m_value); }
    const std::int64_t* AsInteger() const { return std::get_if<std::int64_t>(&m_value); }
    const std::wstring* AsWText() const { return std::get_if<std::wstring>(&m_value); }
    const std::vector<std::uint64_t>* AsIdList() const {
        return std::get_if<std::vector<std::uint64_t>>(&m_value);
    }

private:
    std::variant<std::monostate, bool, std::int64_t, std::wstring, std::vector<std::uint64_t>>
        m_value;
};
