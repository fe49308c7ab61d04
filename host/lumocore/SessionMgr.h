// The session: one process-wide SessionMgr holding the shell and the documents; each document
// has an active view (or none).
#pragma once

#include <lumocore/IView3D.h>
#include <lumocore/LumoCoreExport.h>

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

    SessionMgr(const SessionMgr&) = delete;
    SessionMgr& operator=(const SessionMgr&) = delete;

private:
    SessionMgr();
    std::unique_ptr<Shell> m_shell;
    std::vector<std::unique_ptr<Document>> m_documents;
    Document* m_active = nullptr;
};

} // namespace LumoCore
