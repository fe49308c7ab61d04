/*
 * Converts between the C++ types of properties and WeakValue. Extract copies the held value out
 * and answers true, or answers false and leaves the output as it was; CreateWeakValue goes the
 * other way. The kinds are not converted into each other here, so an integer is not taken for a
 * bool. Each type has one shared instance, through which its name and its primitive flag are
 * asked.
 */
#include <orbcommands/StrongTypes.h>

#include <cstdint>
#include <limits>
#include <utility>

namespace OrbCommandsNamespace {

StrongTypeBase::~StrongTypeBase() = default;

const BoolType& BoolType::GetInstance() {
    // Built on the first call and shared from then on; the language makes this initialisation
    // happen once even if several threads arrive together.
    static const BoolType instance;
    return instance;
}
bool BoolType::Extract(const WeakValue& value, bool& out) {
    const bool* held = value.AsBool();
    if (held == nullptr) {
        return false;
    }
    out = *held;
    return true;
}
std::shared_ptr<WeakValue> BoolType::CreateWeakValue(const bool& value) {
    return WeakValue::MakeBool(value);
}
bool BoolType::IsESPrimitive() const {
    return true;
}
const char* BoolType::GetTypeName() const {
    return "bool";
}

// Extract checks against the 32-bit limits and then casts to int, which is right only while both
// have the same size.
static_assert(sizeof(int) == sizeof(std::int32_t), "int properties are 32-bit integers");

const IntType& IntType::GetInstance() {
    static const IntType instance;
    return instance;
}
bool IntType::Extract(const WeakValue& value, int& out) {
    const std::int64_t* held = value.AsInteger();
    // The held integer has 64 bits. 2147483647 still fits, while 2147483648 is refused instead of
    // being cut to another number.
    if (held == nullptr || *held < std::numeric_limits<std::int32_t>::min() ||
        *held > std::numeric_limits<std::int32_t>::max()) {
        return false;
    }
    out = static_cast<int>(*held);
    return true;
}
std::shared_ptr<WeakValue> IntType::CreateWeakValue(const int& value) {
    return WeakValue::MakeInteger(value);
}
bool IntType::IsESPrimitive() const {
    return true;
}
const char* IntType::GetTypeName() const {
    return "int";
}

const WStringType& WStringType::GetInstance() {
    static const WStringType instance;
    return instance;
}
bool WStringType::Extract(const WeakValue& value, std::wstring& out) {
    const std::wstring* held = value.AsWText();
    if (held == nullptr) {
        return false;
    }
    out = *held;
    return true;
}
std::shared_ptr<WeakValue> WStringType::CreateWeakValue(const std::wstring& value) {
    return WeakValue::MakeWText(value);
}
// Hands the caller's buffer on instead of copying the text, so the argument's content must not be
// relied on afterwards.
std::shared_ptr<WeakValue> WStringType::CreateWeakValue(std::wstring&& value) {
    return WeakValue::MakeWText(std::move(value));
}
bool WStringType::IsESPrimitive() const {
    return false;
}
// This name differs from WeakValue::KindName, which says "text" for the same values.
const char* WStringType::GetTypeName() const {
    return "str";
}

const VectorOfUIntPtrType& VectorOfUIntPtrType::GetInstance() {
    static const VectorOfUIntPtrType instance;
    return instance;
}
bool VectorOfUIntPtrType::Extract(const WeakValue& value, std::vector<std::uint64_t>& out) {
    const std::vector<std::uint64_t>* held = value.AsIdList();
    if (held == nullptr) {
        return false;
    }
    // Copies the list, so later changes to the output do not reach the value.
    out = *held;
    return true;
}
std::shared_ptr<WeakValue>
VectorOfUIntPtrType::CreateWeakValue(const std::vector<std::uint64_t>& value) {
    return WeakValue::MakeIdList(value);
}
std::shared_ptr<WeakValue>
VectorOfUIntPtrType::CreateWeakValue(std::vector<std::uint64_t>&& value) {
    return WeakValue::MakeIdList(std::move(value));
}
bool VectorOfUIntPtrType::IsESPrimitive() const {
    return false;
}
const char* VectorOfUIntPtrType::GetTypeName() const {
    return "list of ids";
}

} // namespace OrbCommandsNamespace
