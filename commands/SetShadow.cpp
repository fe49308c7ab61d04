/*
 * Builds a rendering-options text that puts a gray simple shadow on a horizontal plane at the
 * lowest height of segment "1", or one that switches the shadow off, and sets it on the current
 * view's picture segment. Declaring the command ties the script's "on" argument and the return
 * value to members; a run reads the first and writes the second. The picture segment stays open
 * from before the bounds are computed until the options are set, since both calls work relative to
 * the open segment.
 */
#include "commands/SetShadow.h"

#include "framework/CommandErrors.h"
#include "framework/PictureSegmentScope.h"
#include "framework/PropertyAccessors.h"
#include "framework/StrongCommandDeclarer.h"

#include <hoops/hc.h>
#include <orbviz/View3DHoops.h>

#include <charconv>
#include <system_error>

namespace Lumo::HOOPS {

namespace {

constexpr CommandErrors kErrors("setShadow");

} // namespace

SetShadow::SetShadow() {
    DeclareCommand(this);
}

SetShadow::~SetShadow() = default;

std::uint64_t SetShadow::SizeOfImpl() const {
    return sizeof(SetShadow);
}

void SetShadow::DeclareCommand(CommandBase* command) {
    using On = PropertyAccessors<SetShadow, &SetShadow::m_on>;
    using ReturnValue = PropertyAccessors<SetShadow, &SetShadow::m_returnValue>;

    StrongCommandDeclarer::RegisterCommandInfo(command, std::string("setShadow"),
                                               std::wstring(L"Sets simple shadow on/off."));
    StrongCommandDeclarer::DeclarePrimitiveProperty<bool, OrbCommandsNamespace::BoolType>(
        command, std::string("on"), std::wstring(L"Turn on or off simple shadow."),
        CommandBase::EMPTY_DETAILED_DESCRIPTION, CommandBase::In, CommandBase::Required, &On::Set,
        &On::Get, &On::SetHandle, &On::GetHandle);
    StrongCommandDeclarer::DeclarePrimitiveReturnValue<bool, OrbCommandsNamespace::BoolType>(
        command, std::wstring(L"success or failure."), CommandBase::EMPTY_DETAILED_DESCRIPTION,
        &ReturnValue::Set, &ReturnValue::Get, &ReturnValue::SetHandle, &ReturnValue::GetHandle);
    ArgumentList arguments;
    arguments.AddArgument(std::string("on"));
    StrongCommandDeclarer::RegisterArgList(command, arguments);
}

std::string SetShadow::FormatPlaneValue(double value) {
    // std::to_chars ignores the locale; with a precision it rounds as printf does. The largest
    // double has 309 digits before the point.
    char digits[400];
    const std::to_chars_result written =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 3);
    // The longest finite text has 314 characters: sign, 309 digits, point and three decimals.
    if (written.ec != std::errc()) {
        kErrors.Throw("plane height cannot be formatted");
    }
    std::string text(digits, written.ptr);
    // Finite values have at least five characters, as in "0.000"; only texts such as "inf" are
    // padded, that one with two spaces.
    constexpr std::size_t kMinimumWidth = 5;
    if (text.size() < kMinimumWidth) {
        text.insert(0, kMinimumWidth - text.size(), ' ');
    }
    return text;
}

void SetShadow::RunImpl() {
    // Cleared first, so a run that throws does not keep true from an earlier run.
    m_returnValue = false;
    View3DHoops& view = kErrors.RequireHoopsView(CurrentHoopsViewOfRun());
    PictureSegmentScope picture(view.GetPictureKey());
    {
        std::string options;
        if (m_on) {
            // Without geometry in segment "1" the call writes nothing: the plane then goes
            // through height 0.
            HC_POINT min{0.0F, 0.0F, 0.0F};
            HC_POINT max{0.0F, 0.0F, 0.0F};
            HC_Compute_Circumcuboid("1", &min, &max);

            // For z from -2 to 6 the middle is 2 and the half height 4, so the floor is -2.
            const float sum = min.z + max.z;
            const float difference = max.z - min.z;
            const double middle = 0.5 * sum;
            const double halfHeight = 0.5 * difference;
            const auto floor = static_cast<float>(middle - halfHeight);

            options = "simple shadow = (on  ";
            options += ", plane = (0.0, 0.0, 1.0, ";
            // The plane is z + d = 0, so d is the negated floor: floor -2 gives "2.000".
            options += FormatPlaneValue(static_cast<double>(-floor));
            options += ")";
            options += ", blurring = 30";
            options += ", light= (0,0,1)";
            options += ", color = gray";
            options += ")";
        } else {
            options = "no simple shadow";
        }
        HC_Set_Rendering_Options(options.c_str());
    }
    // Closed explicitly so that a failing close reaches the caller before success is recorded; the
    // destructor would swallow it.
    picture.Close();

    m_returnValue = true;
}

} // namespace Lumo::HOOPS
