#include <lumocore/SessionMgr.h>
#include <lumocore/Shell.h>

#include <utility>

namespace LumoCore {

Document::Document(std::wstring name) : m_name(std::move(name)) {}

Document::~Document() = default;

OrbVizCore::IView3D* Document::GetActiveView() const {
    return m_activeView.get();
}

void Document::SetActiveView(std::shared_ptr<OrbVizCore::IView3D> view) {
    // The old view is released only after the change is noted, so no caller keeps it.
    const std::shared_ptr<OrbVizCore::IView3D> old = std::exchange(m_activeView, std::move(view));
    SessionMgr::NoteViewChange();
}

const std::wstring& Document::GetName() const {
    return m_name;
}

std::atomic<std::uint64_t> SessionMgr::s_viewGeneration{1};

void SessionMgr::NoteViewChange() noexcept {
    s_viewGeneration.fetch_add(1, std::memory_order_acq_rel);
}

SessionMgr& SessionMgr::Instance() {
    // Never destroyed: views and modules held by the session may call into libraries whose
    // own statics are already gone when the process ends.
    static SessionMgr* const instance = new SessionMgr();
    return *instance;
}

SessionMgr::SessionMgr() : m_shell(std::make_unique<Shell>()) {}

SessionMgr::~SessionMgr() = default;

Shell* SessionMgr::GetShell() {
    return m_shell.get();
}

Document* SessionMgr::GetActiveDocument() {
    return m_active;
}

Document* SessionMgr::NewDocument(const std::wstring& name) {
    m_documents.push_back(std::make_unique<Document>(name));
    m_active = m_documents.back().get();
    NoteViewChange();
    return m_active;
}

void SessionMgr::CloseAllDocuments() {
    m_active = nullptr;
    NoteViewChange();
    // Take the documents out first, so a view's destructor never sees a half-closed session.
    std::vector<std::unique_ptr<Document>> closing;
    closing.swap(m_documents);
    closing.clear();
}

} // namespace LumoCore
