/*
 * Builds the script command module and fills it with its eleven commands.
 * CreateAndInitHoopsScriptStrongCommands hands InitHoopsScriptStrongCommands to the module as a
 * callback, and Initialize() has the registrations made before the module is returned. For each
 * command the callback gives RegisterCommandClass two creation functions: one makes the command
 * itself, the other wraps a fresh command in an options constructor. The code here keeps no state
 * between calls, so each call yields an independent module.
 */
#include "plugin/HoopsScriptStrongCommands.h"

#include "commands/SaveHMF.h"
#include "commands/SetAntiAlias.h"
#include "commands/SetHeuristics.h"
#include "commands/SetLineWidth.h"
#include "commands/SetRenderingOpts.h"
#include "commands/SetShadow.h"
#include "commands/ShowDriverOpts.h"
#include "commands/ShowErrors.h"
#include "commands/SystemOptions.h"
#include "commands/ValidateRenderId.h"
#include "commands/Version.h"

std::shared_ptr<OrbStrongModule> CreateAndInitHoopsScriptStrongCommands() {
    // The shared_ptr owns the module before Initialize() runs, so an exception during registration
    // destroys the partly filled module on the way out.
    std::shared_ptr<OrbStrongModule> module(new OrbStrongModule(
        std::string("Hoops_ScriptStrongCommands"),
        std::wstring(L"Hoops_ScriptStrongCommands module"), std::string("Hoops"),
        &Lumo::HOOPS::InitHoopsScriptStrongCommands, nullptr));
    module->Initialize();
    return module;
}

namespace Lumo::HOOPS {

namespace {

// The command as a CommandBase owner, deleting through CommandBase's virtual destructor.
template <class Command> std::shared_ptr<CommandBase> CreateCommand() {
    // If allocating the control block throws, the shared_ptr constructor deletes the new command,
    // so the raw pointer does not leak.
    return std::shared_ptr<CommandBase>(static_cast<CommandBase*>(new Command()));
}

} // namespace

// Both creators have the same type, so the compiler accepts them swapped: the command's own must
// come first. For a command without optional properties the second creator goes unused and
// Register runs once.
void RegisterCommandClass(OrbStrongModule& module, CommandCreator create,
                          CommandCreator createOptionsConstructor) {
    // The prototype lives only for this call. It shows the module the command's declaration, while
    // later instances come from the creation function registered with it.
    std::shared_ptr<CommandBase> prototype = create();
    module.Register(*prototype, create);
    if (prototype->GetReflectionInfo().ContainsOptionalProperties()) {
        // A second instance, so that the options constructor does not work on the prototype
        // registered above.
        std::shared_ptr<CommandBase> command = create();
        {
            // The inner scope destroys the options constructor before this function releases the
            // command it was built on.
            CommandOptionsConstructor constructor(command);
            module.Register(constructor, createOptionsConstructor);
        }
        command.reset();
    }
    prototype.reset();
}

void InitHoopsScriptStrongCommands(OrbStrongModule& module) {
    RegisterCommandClass(module, &CreateSaveHMF, &CreateSaveHMFOptionsConstructor);
    RegisterCommandClass(module, &CreateSystemOptions, &CreateSystemOptionsOptionsConstructor);
    RegisterCommandClass(module, &CreateValidateRenderId,
                         &CreateValidateRenderIdOptionsConstructor);
    RegisterCommandClass(module, &CreateVersion, &CreateVersionOptionsConstructor);
    RegisterCommandClass(module, &CreateSetAntiAlias, &CreateSetAntiAliasOptionsConstructor);
    RegisterCommandClass(module, &CreateSetShadow, &CreateSetShadowOptionsConstructor);
    RegisterCommandClass(module, &CreateShowErrors, &CreateShowErrorsOptionsConstructor);
    RegisterCommandClass(module, &CreateSetRenderingOpts,
                         &CreateSetRenderingOptsOptionsConstructor);
    RegisterCommandClass(module, &CreateShowDriverOpts, &CreateShowDriverOptsOptionsConstructor);
    RegisterCommandClass(module, &CreateSetHeuristics, &CreateSetHeuristicsOptionsConstructor);
    RegisterCommandClass(module, &CreateSetLineWidth, &CreateSetLineWidthOptionsConstructor);
}

std::shared_ptr<CommandBase> CreateSaveHMF() {
    return CreateCommand<SaveHMF>();
}
// The creator is a template argument, not a parameter, so this function takes no arguments and
// fits CommandCreator.
std::shared_ptr<CommandBase> CreateSaveHMFOptionsConstructor() {
    return CreateOptionsConstructor<&CreateSaveHMF>();
}
std::shared_ptr<CommandBase> CreateSystemOptions() {
    return CreateCommand<SystemOptions>();
}
// The repeated word is regular: the command class is SystemOptions and the suffix is
// OptionsConstructor.
std::shared_ptr<CommandBase> CreateSystemOptionsOptionsConstructor() {
    return CreateOptionsConstructor<&CreateSystemOptions>();
}
std::shared_ptr<CommandBase> CreateValidateRenderId() {
    return CreateCommand<ValidateRenderId>();
}
std::shared_ptr<CommandBase> CreateValidateRenderIdOptionsConstructor() {
    return CreateOptionsConstructor<&CreateValidateRenderId>();
}
std::shared_ptr<CommandBase> CreateVersion() {
    return CreateCommand<Version>();
}
std::shared_ptr<CommandBase> CreateVersionOptionsConstructor() {
    return CreateOptionsConstructor<&CreateVersion>();
}
// The tests run this command as "setAntiAlias", so the name scripts use need not match the class
// name in its spelling.
std::shared_ptr<CommandBase> CreateSetAntiAlias() {
    return CreateCommand<SetAntiAlias>();
}
std::shared_ptr<CommandBase> CreateSetAntiAliasOptionsConstructor() {
    return CreateOptionsConstructor<&CreateSetAntiAlias>();
}
std::shared_ptr<CommandBase> CreateSetShadow() {
    return CreateCommand<SetShadow>();
}
std::shared_ptr<CommandBase> CreateSetShadowOptionsConstructor() {
    return CreateOptionsConstructor<&CreateSetShadow>();
}
std::shared_ptr<CommandBase> CreateShowErrors() {
    return CreateCommand<ShowErrors>();
}
std::shared_ptr<CommandBase> CreateShowErrorsOptionsConstructor() {
    return CreateOptionsConstructor<&CreateShowErrors>();
}
std::shared_ptr<CommandBase> CreateSetRenderingOpts() {
    return CreateCommand<SetRenderingOpts>();
}
std::shared_ptr<CommandBase> CreateSetRenderingOptsOptionsConstructor() {
    return CreateOptionsConstructor<&CreateSetRenderingOpts>();
}
std::shared_ptr<CommandBase> CreateShowDriverOpts() {
    return CreateCommand<ShowDriverOpts>();
}
std::shared_ptr<CommandBase> CreateShowDriverOptsOptionsConstructor() {
    return CreateOptionsConstructor<&CreateShowDriverOpts>();
}
std::shared_ptr<CommandBase> CreateSetHeuristics() {
    return CreateCommand<SetHeuristics>();
}
std::shared_ptr<CommandBase> CreateSetHeuristicsOptionsConstructor() {
    return CreateOptionsConstructor<&CreateSetHeuristics>();
}
std::shared_ptr<CommandBase> CreateSetLineWidth() {
    return CreateCommand<SetLineWidth>();
}
// A further command needs such a pair of functions, their declarations in the header and a line in
// InitHoopsScriptStrongCommands; the tests' expected count of 11 registrations changes with it.
std::shared_ptr<CommandBase> CreateSetLineWidthOptionsConstructor() {
    return CreateOptionsConstructor<&CreateSetLineWidth>();
}

} // namespace Lumo::HOOPS
