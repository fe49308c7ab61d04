// The device information items the driver report (ShowDriverOpts) asks of the picture segment,
// in the order it lists them. No dependencies: the graphics system's tests check that it
// answers each one.
#pragma once

namespace Lumo::HOOPS {

inline constexpr const char* kDriverReportDeviceItems[] = {
    "alive",       "exists",         "driver config", "driver config id", "driver config version",
    "driver type", "driver version", "display",       "display type"};

} // namespace Lumo::HOOPS
