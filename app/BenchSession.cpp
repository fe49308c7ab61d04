#include "BenchSession.h"

#include "ModelScene.h"

#include <hoops/HoopsSystem.h>
#include <hoops/hc.h>

namespace LumoScript {

BenchSession::BenchSession()
    : m_hoopsView(std::make_shared<Lumo::HOOPS::View3DHoops>()),
      m_plainView(std::make_shared<OrbVizCore::PlainCameraView>()) {
    m_hoopsView->LoadBuiltinScene();
    m_document = LumoCore::SessionMgr::Instance().NewDocument(L"lumo-script");
    m_document->SetActiveView(m_hoopsView);
}

BenchSession::~BenchSession() {
    // The session manager outlives main; it must not hold the views past this point, or the
    // picture segment would be deleted after the graphics system is gone.
    m_document->SetActiveView(nullptr);
    LumoCore::SessionMgr::Instance().CloseAllDocuments();
}

void BenchSession::LoadScene(const std::string& path) {
    if (IsModelScene(path)) {
        LoadModelScene(*m_hoopsView, path);
        return;
    }
    m_hoopsView->LoadHMF(path);
}

void BenchSession::SetView(ViewKind kind) {
    switch (kind) {
    case ViewKind::Hoops:
        m_document->SetActiveView(m_hoopsView);
        break;
    case ViewKind::Plain:
        m_document->SetActiveView(m_plainView);
        break;
    case ViewKind::None:
        m_document->SetActiveView(nullptr);
        break;
    }
}

void BenchSession::OpenSegmentsMark::CloseOpenedSince() const noexcept {
    try {
        for (int open = hoops::OpenDepth(); open > m_depth; open = hoops::OpenDepth()) {
            HC_Close_Segment();
            if (hoops::OpenDepth() >= open) {
                break; // the graphics system refused; it has reported why
            }
        }
    } catch (...) {
        // An error handler that throws cannot be obeyed while the run's failure is on its
        // way out; that failure is what the script must see.
    }
}

} // namespace LumoScript
