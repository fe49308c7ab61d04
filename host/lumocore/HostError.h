// The host framework's own error object. The framework throws it by pointer (throw new
// HostError(...)); whoever catches the pointer owns the object and deletes it. It is not of
// the std::exception family, so code that converts standard exceptions lets it through.
#pragma once

#include <lumocore/LumoCoreExport.h>

#include <string>
#include <utility>

namespace LumoCore {

class LUMOCORE_API HostError {
public:
    explicit HostError(std::string message) : m_message(std::move(message)) {}
    const std::string& GetMessage() const { return m_message; }

private:
    std::string m_message;
};

} // namespace LumoCore
