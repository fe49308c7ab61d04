/*
 * Checks a render id in two steps: the adapter must find a scene node for the whole id, and the
 * last element must be a valid key while the segment named by the elements before it is open. The
 * node lookup comes first, so an unknown id fails before the picture is opened. An id that fails
 * is reported by an exception, not by a false result; the return value is true after a run that
 * passed both steps.
 */
#include "commands/ValidateRenderId.h"

#include "framework/CommandErrors.h"
#include "framework/ManagedSegmentsScope.h"
#include "framework/PropertyAccessors.h"
#include "framework/StrongCommandDeclarer.h"

#include <lumocore/SessionMgr.h>
#include <orbviz/RenderId.h>
#include <orbviz/View3DAdapterHoops.h>
#include <orbviz/View3DHoops.h>

#include <bit>
#include <stdexcept>

namespace Lumo::HOOPS {

namespace {

constexpr CommandErrors kErrors("ValidateRenderId");

} // namespace

ValidateRenderId::ValidateRenderId() {
    DeclareCommand(this);
}

ValidateRenderId::~ValidateRenderId() = default;

std::uint64_t ValidateRenderId::SizeOfImpl() const {
    // The elements of the vector live on the heap and are not counted.
    return sizeof(ValidateRenderId);
}

void ValidateRenderId::DeclareCommand(CommandBase* command) {
    using RenderIdElements = PropertyAccessors<ValidateRenderId, &ValidateRenderId::m_renderId>;
    using ReturnValue = PropertyAccessors<ValidateRenderId, &ValidateRenderId::m_returnValue>;

    StrongCommandDeclarer::RegisterCommandInfo(
        command, std::string("ValidateRenderId"),
        std::wstring(L"Validates the input RenderId as a valid scene graph element."));
    StrongCommandDeclarer::DeclareNonPrimitiveProperty<std::vector<std::uint64_t>,
                                                       OrbCommandsNamespace::VectorOfUIntPtrType>(
        command, std::string("renderid"), std::wstring(L"The \"renderid\" to validate."),
        CommandBase::EMPTY_DETAILED_DESCRIPTION, CommandBase::In, CommandBase::Required,
        &RenderIdElements::Set, &RenderIdElements::Get, &RenderIdElements::SetHandle,
        &RenderIdElements::GetHandle);
    StrongCommandDeclarer::DeclarePrimitiveReturnValue<bool, OrbCommandsNamespace::BoolType>(
        command, std::wstring(L"Success or failure."), CommandBase::EMPTY_DETAILED_DESCRIPTION,
        &ReturnValue::Set, &ReturnValue::Get, &ReturnValue::SetHandle, &ReturnValue::GetHandle);
    ArgumentList arguments;
    arguments.AddArgument(std::string("renderid"));
    StrongCommandDeclarer::RegisterArgList(command, arguments);
}

void ValidateRenderId::RunImpl() {
    m_returnValue = false;

    // Every element is kept as it is, the highest bit included: graphics keys may be negative,
    // and such a key reaches the command as the same 64 bits.
    const std::vector<std::uint64_t> elements = m_renderId;
    const OrbVizCore::RenderId fullId(elements, OrbVizCore::RenderId::SceneGraphOrigin);

    View3DHoops& view = kErrors.RequireHoopsView(CurrentHoopsViewOfRun());
    OrbVizHoops::View3DAdapterHoops* adapter = view.GetHoopsAdapter();

    // An empty id names no element; below, the id must have a last element.
    if (adapter->FindSceneNode(fullId) == nullptr || fullId.Length() == 0) {
        throw std::runtime_error("RenderId does not represent a scene node");
    }

    // For the id 7, 12, 30 the parent is 7, 12 and the key to check is 30. The length is at least
    // 1 here, so one element can be taken off.
    OrbVizCore::RenderId parentId(fullId);
    parentId.SetLength(fullId.Length() - 1);

    // From here on an exception closes the opened segments and the picture through the destructor.
    ManagedSegmentsScope segments(*adapter);
    adapter->GetSegmentManager()->OpenSegment(parentId);
    // The same 64 bits read as signed: 0xFFFFFFFFFFFFFFFF becomes key -1.
    const std::int64_t key = std::bit_cast<std::int64_t>(fullId[fullId.Length() - 1]);
    if (!adapter->GetSegmentManager()->IsValidKey(key)) {
        throw std::runtime_error("invalid renderid (last element)");
    }
    // Closed before success is recorded, so a failure in closing reaches the caller with the
    // result still false.
    segments.Close();

    m_returnValue = true;
}

} // namespace Lumo::HOOPS
