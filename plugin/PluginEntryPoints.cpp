/*
 * Gives the host unmangled functions for creating the plug-in's factory, reading its name and
 * recognising the library.
 */
#include "plugin/PluginEntryPoints.h"

extern "C" {

LumoCore::AScriptModulePluginFactory* RegisterPlugin() {
    return new Lumo::HOOPS::LumoHoopsScriptCommandsPluginFactory();
}

const char* GetScriptPluginName() {
    static const char kName[] = "LumoHoopsScriptCommands";
    return kName;
}

int QUENTARO_TBX5_INTERNAL_HoopsScriptCommandsPlugin() {
    return 1;
}
}
