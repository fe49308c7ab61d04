// The exports the host's plug-in manager looks up by their plain names.
#pragma once

#include "plugin/LumoHoopsScriptCommandsPluginFactory.h"
#include "plugin/LumoHoopsScriptExport.h"

extern "C" {
// A new LumoHoopsScriptCommandsPluginFactory on every call, as the host's factory type; the
// caller owns it and deletes it through its virtual destructor.
LUMO_HOOPS_SCRIPT_API LumoCore::AScriptModulePluginFactory* RegisterPlugin();
// "LumoHoopsScriptCommands": static text, the same pointer on every call.
LUMO_HOOPS_SCRIPT_API const char* GetScriptPluginName();
// Marks the library as this plug-in: always 1.
LUMO_HOOPS_SCRIPT_API int QUENTARO_TBX5_INTERNAL_HoopsScriptCommandsPlugin();
}
