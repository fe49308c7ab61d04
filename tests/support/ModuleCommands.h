// The commands of the plug-in's module, in registration order, each with a valid call: the one
// table of them that the tests share. A test that needs a variant (another value, a stale id)
// adds it beside the table, not a second table.
#pragma once

#include "plugin/HoopsScriptStrongCommands.h"

#include "TypedCommand.h"

#include <orbcommands/CommandRunner.h>
#include <orbcommands/WeakValue.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace module_commands {

// What a valid call may need from the test that makes it.
struct CallContext {
    std::wstring savePath;               // a file SaveHMF may write
    std::vector<std::uint64_t> renderId; // an id of a scene node of the HOOPS view
};

struct ModuleCommand {
    const char* name; // as registered
    CommandCreator create;
    // The run's message when the current view is not a HOOPS view; null for the commands that
    // need no view.
    const char* notHoopsViewMessage;
    bool opensPicture; // the run keeps the view's picture segment open while it works
    bool returnsText;  // "returnValue" is text, else a success flag
    std::function<CommandCall(const CallContext&)> validCall; // named arguments
};

inline CommandCall Named(const char* name, std::shared_ptr<const WeakValue> value) {
    CommandCall call;
    call.named.emplace_back(name, std::move(value));
    return call;
}

inline CommandCall NoArguments(const CallContext&) {
    return {};
}

inline const std::vector<ModuleCommand>& ModuleCommands() {
    using namespace Lumo::HOOPS;
    static const std::vector<ModuleCommand> commands = {
        {"SaveHMF", &CreateSaveHMF, "Error: \"Hoops.saveHMF\" - not a HOOPS view", false, false,
         [](const CallContext& c) { return Named("filename", WeakValue::MakeWText(c.savePath)); }},
        {"ShowSystemOpts", &CreateSystemOptions, nullptr, false, true, NoArguments},
        {"ValidateRenderId", &CreateValidateRenderId,
         "Error: \"Hoops.ValidateRenderId\" - not a HOOPS view", true, false,
         [](const CallContext& c) { return Named("renderid", WeakValue::MakeIdList(c.renderId)); }},
        {"Version", &CreateVersion, nullptr, false, true, NoArguments},
        {"setAntiAlias", &CreateSetAntiAlias, "Error: \"Hoops.setAntiAlias\" - not a HOOPS view",
         true, false, [](const CallContext&) { return Named("on", WeakValue::MakeBool(true)); }},
        {"setShadow", &CreateSetShadow, "Error: \"Hoops.setShadow\" - not a HOOPS view", true,
         false, [](const CallContext&) { return Named("on", WeakValue::MakeBool(true)); }},
        // Off: the display of errors stays as the tests set it.
        {"ShowErrors", &CreateShowErrors, "Error: \"Hoops.ShowErrors\" - not a HOOPS view", false,
         false, [](const CallContext&) { return Named("on", WeakValue::MakeBool(false)); }},
        {"SetRenderingOpts", &CreateSetRenderingOpts,
         "Error: \"Hoops.SetRenderingOpts\" - not a HOOPS view", true, false,
         [](const CallContext&) {
             return Named("options", WeakValue::MakeWText(L"no lighting interpolation"));
         }},
        {"ShowDriverOpts", &CreateShowDriverOpts,
         "Error: \"Hoops.ShowDriverOpts\" - not a HOOPS view", true, true, NoArguments},
        {"SetHeuristics", &CreateSetHeuristics, "Error: \"Hoops.SetHeuristics\" - not a HOOPS view",
         true, false,
         [](const CallContext&) {
             return Named("options", WeakValue::MakeWText(L"backplane culling, quick moves = xor"));
         }},
        {"SetLineWidth", &CreateSetLineWidth, "Error: \"Hoops.SetLineWidth\" - not a HOOPS view",
         true, false, [](const CallContext&) { return Named("width", WeakValue::MakeInteger(3)); }},
    };
    return commands;
}

// Sets a call's named values through the typed path, by the kind of each value.
inline void SetInputs(TypedCommand& command, const CommandCall& call) {
    for (const auto& [name, value] : call.named) {
        if (const bool* flag = value->AsBool()) {
            command.SetBool(name, *flag);
        } else if (const std::int64_t* number = value->AsInteger()) {
            command.SetInt(name, static_cast<int>(*number));
        } else if (const std::wstring* text = value->AsWText()) {
            command.SetWString(name, *text);
        } else if (const std::vector<std::uint64_t>* ids = value->AsIdList()) {
            command.SetIds(name, *ids);
        } else {
            throw std::logic_error("no typed setter for the value of " + name);
        }
    }
}

} // namespace module_commands
