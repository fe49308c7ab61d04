// The session: one process-wide SessionMgr holding the shell and the documents; each document
// has an active view (or none).
#pragma once

#include <lumocore/IView3D.h>
#include <lumocore/LumoCoreExport.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace LumoCore {

class Shell;

class LUMOCORE_API Document {
public:
    explicit Document(std::wstring name);
    virtual ~Document();
    // The current view, or null.
    virtual OrbVizCore::IView3D* GetActiveView() const;
    // Makes the view current and shares its ownership; null leaves the document without one.
    // Changes SessionMgr::ViewGeneration().
    void SetActiveView(std::shared_ptr<OrbVizCore::IView3D> view);
    const std::wstring& GetName() const;

private:
    std::wstring m_name;
    std::shared_ptr<OrbVizCore::IView3D> m_activeView;
};

class LUMOCORE_API SessionMgr {
public:
    static SessionMgr& Instance();

    virtual ~SessionMgr();
    virtual Shell* GetShell();
    // The current document, or null when none is open.
    virtual Document* GetActiveDocument();

    // Opens a new document and makes it current.
    Document* NewDocument(const std::wstring& name);
    // Closes every document (the session has no current document afterwards).
    void CloseAllDocuments();

    // A number (never 0) that changes whenever the current document or a document's current
    // view changes, before an old view is released: a caller may keep the current view it looked
    // up for as long as this number stays the same. Inline and without a call, for command runs
    // that look the view up every time.
    static std::uint64_t ViewGeneration() noexcept {
        return s_viewGeneration.load(std::memory_order_acquire);
    }

    SessionMgr(const SessionMgr&) = delete;
    SessionMgr& operator=(const SessionMgr&) = delete;

private:
    friend class Document;
    static void NoteViewChange() noexcept;
    static std::atomic<std::uint64_t> s_viewGeneration;

    SessionMgr();
    std::unique_ptr<Shell> m_shell;
    std::vector<std::unique_ptr<Document>> m_documents;
    Document* m_active = nullptr;
};

} // namespace LumoCore
