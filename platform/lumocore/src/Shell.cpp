/*
 * Owns a default script engine and hands it out until another is set; setting null brings the
 * default back.
 */
#include <lumocore/AScriptEngine.h>
#include <lumocore/Shell.h>

namespace LumoCore {

Shell::Shell() : m_default(std::make_unique<AScriptEngine>()), m_engine(m_default.get()) {}

Shell::~Shell() = default;

AScriptEngine* Shell::GetScriptEngine() const {
    return m_engine;
}

void Shell::SetScriptEngine(AScriptEngine* engine) {
    m_engine = engine != nullptr ? engine : m_default.get();
}

} // namespace LumoCore
