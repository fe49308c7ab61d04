// Type tags: one per value type a command property can have. A tag converts between its value
// type and WeakValue; Extract is strict and converts only a value of its own kind.
#pragma once

#include <orbcommands/OrbCommandsExport.h>
#include <orbcommands/WeakValue.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace OrbCommandsNamespace {

class ORBCOMMANDS_API StrongTypeBase {
public:
    virtual ~StrongTypeBase();
    // True for the value types that are passed by value (bool, int).
    virtual bool IsESPrimitive() const = 0;
    // The name messages and help texts use for the type: "bool", "int", "str", "list of ids".
    virtual const char* GetTypeName() const = 0;

protected:
    StrongTypeBase() = default;
    StrongTypeBase(const StrongTypeBase&) = default;
    StrongTypeBase& operator=(const StrongTypeBase&) = default;
};

class ORBCOMMANDS_API BoolType : public StrongTypeBase {
public:
    static const BoolType& GetInstance();
    static bool Extract(const WeakValue& value, bool& out);
    static std::shared_ptr<WeakValue> CreateWeakValue(const bool& value);
    bool IsESPrimitive() const override;
    const char* GetTypeName() const override;
};

// Signed 32-bit integers; an integer value outside that range does not extract.
class ORBCOMMANDS_API IntType : public StrongTypeBase {
public:
    static const IntType& GetInstance();
    static bool Extract(const WeakValue& value, int& out);
    static std::shared_ptr<WeakValue> CreateWeakValue(const int& value);
    bool IsESPrimitive() const override;
    const char* GetTypeName() const override;
};

class ORBCOMMANDS_API WStringType : public StrongTypeBase {
public:
    static const WStringType& GetInstance();
    static bool Extract(const WeakValue& value, std::wstring& out);
    static std::shared_ptr<WeakValue> CreateWeakValue(const std::wstring& value);
    // Takes the text over instead of copying it.
    static std::shared_ptr<WeakValue> CreateWeakValue(std::wstring&& value);
    bool IsESPrimitive() const override;
    const char* GetTypeName() const override;
};

// Lists of unsigned 64-bit ids (render ids).
class ORBCOMMANDS_API VectorOfUIntPtrType : public StrongTypeBase {
public:
    static const VectorOfUIntPtrType& GetInstance();
    static bool Extract(const WeakValue& value, std::vector<std::uint64_t>& out);
    static std::shared_ptr<WeakValue> CreateWeakValue(const std::vector<std::uint64_t>& value);
    static std::shared_ptr<WeakValue> CreateWeakValue(std::vector<std::uint64_t>&& value);
    bool IsESPrimitive() const override;
    const char* GetTypeName() const override;
};

} // namespace OrbCommandsNamespace
