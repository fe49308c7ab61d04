#include <hoops/HoopsSystem.h>
#include <orbviz/SegmentManager.h>

#include <stdexcept>
#include <string>

namespace OrbVizHoops {

SegmentManager::SegmentManager(HC_KEY pictureKey) : m_picture(pictureKey) {}

SegmentManager::~SegmentManager() {
    ClosePicture();
}

void SegmentManager::OpenPicture() {
    if (m_pictureOpen) {
        throw std::logic_error("SegmentManager::OpenPicture: the picture is open already");
    }
    if (HC_Show_Existence_By_Key(m_picture) == 0) {
        throw std::runtime_error("SegmentManager::OpenPicture: the picture segment " +
                                 std::to_string(m_picture) + " no longer exists");
    }
    HC_Open_Segment_By_Key(m_picture);
    m_pictureOpen = true;
}

bool SegmentManager::OpenSegment(const OrbVizCore::RenderId& id) {
    if (!m_pictureOpen) {
        throw std::logic_error("SegmentManager::OpenSegment: the picture is not open");
    }
    for (int i = 0; i < id.Length(); ++i) {
        const HC_KEY key = static_cast<HC_KEY>(id[i]);
        const HC_KEY parent = m_opened.empty() ? m_picture : m_opened.back();
        // Existence first: asking an unknown key for its owner would be a graphics error.
        if (HC_Show_Existence_By_Key(key) == 0 || HC_Show_Owner_By_Key(key) != parent) {
            return false;
        }
        // Room for the key before the open: once the segment is open, recording it must not
        // fail, or the closes would no longer pair with the opens.
        m_opened.reserve(m_opened.size() + 1);
        HC_Open_Segment_By_Key(key);
        // A key of geometry opens nothing (the graphics system reports it); count only what
        // did open, so the closes stay paired with the opens.
        if (hoops::OpenSegmentKey() != key) {
            return false;
        }
        m_opened.push_back(key);
    }
    return true;
}

bool SegmentManager::IsValidKey(const std::int64_t& key) {
    if (!m_pictureOpen) {
        throw std::logic_error("SegmentManager::IsValidKey: the picture is not open");
    }
    const HC_KEY innermost = m_opened.empty() ? m_picture : m_opened.back();
    return HC_Show_Existence_By_Key(key) != 0 && HC_Show_Owner_By_Key(key) == innermost;
}

void SegmentManager::CloseAllOpenSegments() {
    while (!m_opened.empty()) {
        HC_Close_Segment();
        m_opened.pop_back();
    }
}

void SegmentManager::ClosePicture() {
    if (!m_pictureOpen) {
        return;
    }
    CloseAllOpenSegments();
    HC_Close_Segment();
    m_pictureOpen = false;
}

const std::vector<HC_KEY>& SegmentManager::GetOpenSegments() const {
    return m_opened;
}

bool SegmentManager::IsPictureOpen() const {
    return m_pictureOpen;
}

} // namespace OrbVizHoops
