// The command module "Hoops_ScriptStrongCommands" and the creation functions of its commands.
#pragma once

#include "plugin/LumoHoopsScriptExport.h"

#include <orbcommands/CommandBase.h>
#include <orbcommands/OrbStrongModule.h>

#include <memory>

// A new module in which every command is registered.
LUMO_HOOPS_SCRIPT_API std::shared_ptr<OrbStrongModule> CreateAndInitHoopsScriptStrongCommands();

namespace Lumo::HOOPS {

// The module's initialisation function: makes every registration, in a fixed order.
void InitHoopsScriptStrongCommands(OrbStrongModule& module);

// One command's registration step: the command with its own creation function and, when its
// declaration has optional properties, a second time through its options constructor.
void RegisterCommandClass(OrbStrongModule& module, CommandCreator create,
                          CommandCreator createOptionsConstructor);

// A CommandOptionsConstructor on a fresh command from Create.
template <CommandCreator Create> std::shared_ptr<CommandBase> CreateOptionsConstructor() {
    std::shared_ptr<CommandBase> command = Create();
    std::shared_ptr<CommandBase> constructor(
        new CommandOptionsConstructor(command),
        [](CommandBase* object) { delete static_cast<CommandOptionsConstructor*>(object); });
    command.reset();
    return constructor;
}

std::shared_ptr<CommandBase> CreateSaveHMF();
std::shared_ptr<CommandBase> CreateSaveHMFOptionsConstructor();
std::shared_ptr<CommandBase> CreateSystemOptions();
std::shared_ptr<CommandBase> CreateSystemOptionsOptionsConstructor();
std::shared_ptr<CommandBase> CreateValidateRenderId();
std::shared_ptr<CommandBase> CreateValidateRenderIdOptionsConstructor();
std::shared_ptr<CommandBase> CreateVersion();
std::shared_ptr<CommandBase> CreateVersionOptionsConstructor();
std::shared_ptr<CommandBase> CreateSetAntiAlias();
std::shared_ptr<CommandBase> CreateSetAntiAliasOptionsConstructor();
std::shared_ptr<CommandBase> CreateSetShadow();
std::shared_ptr<CommandBase> CreateSetShadowOptionsConstructor();
std::shared_ptr<CommandBase> CreateShowErrors();
std::shared_ptr<CommandBase> CreateShowErrorsOptionsConstructor();
std::shared_ptr<CommandBase> CreateSetRenderingOpts();
std::shared_ptr<CommandBase> CreateSetRenderingOptsOptionsConstructor();
std::shared_ptr<CommandBase> CreateShowDriverOpts();
std::shared_ptr<CommandBase> CreateShowDriverOptsOptionsConstructor();
std::shared_ptr<CommandBase> CreateSetHeuristics();
std::shared_ptr<CommandBase> CreateSetHeuristicsOptionsConstructor();
std::shared_ptr<CommandBase> CreateSetLineWidth();
std::shared_ptr<CommandBase> CreateSetLineWidthOptionsConstructor();

} // namespace Lumo::HOOPS
