/*
 * Holds one value out of several kinds in a variant and names the kind it holds. The Make
 * functions wrap the constructors and return the value under shared ownership.
 */
#include <orbcommands/WeakValue.h>

#include <stdexcept>
#include <utility>

WeakValue::WeakValue(bool value) : m_value(value) {}
WeakValue::WeakValue(std::int64_t value) : m_value(value) {}
WeakValue::WeakValue(std::wstring value) : m_value(std::move(value)) {}
// Without this overload a wide text pointer would turn into a bool, as the language prefers that
// conversion to building a std::wstring. The text is copied up to its terminating zero, so null
// has to be refused first.
WeakValue::WeakValue(const wchar_t* value) {
    if (value == nullptr) {
        throw std::invalid_argument("WeakValue: null text pointer");
    }
    m_value = std::wstring(value);
}
WeakValue::WeakValue(std::vector<std::uint64_t> value) : m_value(std::move(value)) {}

std::shared_ptr<WeakValue> WeakValue::MakeBool(bool value) {
    return std::make_shared<WeakValue>(value);
}
std::shared_ptr<WeakValue> WeakValue::MakeInteger(std::int64_t value) {
    return std::make_shared<WeakValue>(value);
}
std::shared_ptr<WeakValue> WeakValue::MakeWText(std::wstring value) {
    return std::make_shared<WeakValue>(std::move(value));
}
std::shared_ptr<WeakValue> WeakValue::MakeIdList(std::vector<std::uint64_t> value) {
    return std::make_shared<WeakValue>(std::move(value));
}

// A new kind must take the same position in the enum and in the variant, or the cast yields the
// wrong kind.
WeakValue::Kind WeakValue::GetKind() const {
    // The variant's alternatives are in the order of Kind.
    return static_cast<Kind>(m_value.index());
}

const char* WeakValue::KindName(Kind kind) {
    switch (kind) {
    case Kind::Empty:
        return "nothing";
    case Kind::Bool:
        return "bool";
    case Kind::Integer:
        return "integer";
    case Kind::WText:
        return "text";
    case Kind::IdList:
        return "id list";
    }
    // Reached only by a number that matches none of the cases above.
    return "unknown";
}
