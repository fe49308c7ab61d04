/*
 * Collects the driver options and a fixed list of device items of the picture segment into one
 * comma-separated text, which CommaListToLines then turns into the lines of the return value. The
 * command takes no arguments. One answer buffer serves all the Show calls of a run, so each answer
 * is copied into the report before the next call overwrites it.
 */
#include "commands/ShowDriverOpts.h"

#include "commands/DeviceInfoItems.h"

#include "framework/CommandErrors.h"
#include "framework/HoopsAnswerBuffer.h"
#include "framework/HoopsText.h"
#include "framework/PictureSegmentScope.h"
#include "framework/PropertyAccessors.h"
#include "framework/StrongCommandDeclarer.h"

#include <hoops/hc.h>
#include <orbviz/View3DHoops.h>

namespace Lumo::HOOPS {

namespace {

constexpr CommandErrors kErrors("ShowDriverOpts");

} // namespace

ShowDriverOpts::ShowDriverOpts() {
    DeclareCommand(this);
}

ShowDriverOpts::~ShowDriverOpts() = default;

std::uint64_t ShowDriverOpts::SizeOfImpl() const {
    // Counts the object itself, not the heap memory a long result text may hold.
    return sizeof(ShowDriverOpts);
}

void ShowDriverOpts::DeclareCommand(CommandBase* command) {
    using ReturnValue = PropertyAccessors<ShowDriverOpts, &ShowDriverOpts::m_returnValue>;

    StrongCommandDeclarer::RegisterCommandInfo(
        command, std::string("ShowDriverOpts"),
        std::wstring(L"Gets the Driver and Device Information of the picture segment."));
    StrongCommandDeclarer::DeclareNonPrimitiveReturnValue<std::wstring,
                                                          OrbCommandsNamespace::WStringType>(
        command, std::wstring(L"Options."), CommandBase::EMPTY_DETAILED_DESCRIPTION,
        &ReturnValue::Set, &ReturnValue::Get, &ReturnValue::SetHandle, &ReturnValue::GetHandle);
    ArgumentList arguments;
    StrongCommandDeclarer::RegisterArgList(command, arguments);
}

void ShowDriverOpts::RunImpl() {
    View3DHoops& view = kErrors.RequireHoopsView(CurrentHoopsViewOfRun());
    PictureSegmentScope picture(view.GetPictureKey());
    {
        HoopsAnswerBuffer answer;
        HC_Show_Driver_Options(answer.data());
        std::string report = answer.text();
        // The leading comma ends the last driver option, so the heading starts a line of its own.
        report += ",Device Info:";
        for (const char* item : kDriverReportDeviceItems) {
            // "." is the open segment: the picture.
            HC_Show_Device_Info(".", item, answer.data());
            report += ",";
            report += item;
            report += " = ";
            report += answer.text();
        }
        // Commas inside an answer split it too: an item "x" answered with "a,b" gives the lines "x
        // = a" and "b".
        m_returnValue = CommaListToLines(report);
    }
    picture.Close();
}

} // namespace Lumo::HOOPS
