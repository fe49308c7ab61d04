/*
 * Implements four small commands and puts them into a module, giving tests known behaviour to run
 * the command infrastructure against. A constructor declares the command's name, arguments and any
 * inputs and return value, binding each property to a data member; RunImpl then reads the input
 * members and writes the result member. Runs add to static counters shared by the whole process,
 * and nothing here sets them back, so a test must reset them or compare differences.
 * MakeTestModule ties it together and initializes the module before returning it.
 */
#include "TestCommands.h"

#include <cwctype>

namespace testcmd {

// Copies count as made too, and made never falls. Counting from zero, made 5 with live 2 means
// three objects were destroyed.
int Counters::made = 0;
int Counters::live = 0;
int Counters::runs = 0;
// Static, so the width can still be read after the command object that ran is gone.
int SetLineWidth::lastWidth = 0;

using OrbCommandsNamespace::BoolType;
using OrbCommandsNamespace::IntType;
using OrbCommandsNamespace::VectorOfUIntPtrType;
using OrbCommandsNamespace::WStringType;
using D = StrongCommandDeclarer;

SetLineWidth::SetLineWidth() {
    D::Info(*this, "SetLineWidth", L"Sets the line width");
    // The member pointer is a template argument, and the property keeps a raw pointer to this
    // object, so it reads and writes this command's own width.
    D::Input<&SetLineWidth::width, IntType>(*this, "width", L"Width in pixels",
                                            L"Zero draws the thinnest line", CommandBase::Required);
    D::Return<&SetLineWidth::returnFlag, BoolType>(*this, L"True when the width was set");
    D::Arguments(*this, {"width"});
}

void SetLineWidth::RunImpl() {
    ++Counters::runs;
    returnFlag = false;
    lastWidth = width;
    returnFlag = true;
}

Describe::Describe() {
    D::Info(*this, "Describe", L"Repeats a text");
    D::Input<&Describe::text, WStringType>(
        *this, "text", L"The text", CommandBase::EMPTY_DETAILED_DESCRIPTION, CommandBase::Required);
    D::Input<&Describe::ids, VectorOfUIntPtrType>(*this, "ids", L"Ids to append",
                                                  CommandBase::EMPTY_DETAILED_DESCRIPTION,
                                                  CommandBase::Optional);
    D::Input<&Describe::count, IntType>(*this, "count", L"How often", L"Defaults to once",
                                        CommandBase::Optional);
    D::Input<&Describe::loud, BoolType>(*this, "loud", L"Upper case",
                                        CommandBase::EMPTY_DETAILED_DESCRIPTION,
                                        CommandBase::Optional);
    D::Return<&Describe::result, WStringType>(*this, L"The repeated text");
    // ids is declared second but comes last here, so a mix-up of declaration order and argument
    // order shows.
    D::Arguments(*this, {"text", "count", "loud", "ids"});
}

// With text "ab", count 2, loud set and ids {3, 4} the result is "ABAB [3,4]". A count of zero or
// less repeats nothing, and empty ids leave out the brackets altogether.
void Describe::RunImpl() {
    ++Counters::runs;
    std::wstring out;
    for (int i = 0; i < count; ++i) {
        out += text;
    }
    if (loud) {
        for (wchar_t& c : out) {
            c = static_cast<wchar_t>(std::towupper(static_cast<std::wint_t>(c)));
        }
    }
    if (!ids.empty()) {
        out += L" [";
        for (std::size_t i = 0; i < ids.size(); ++i) {
            out += (i == 0 ? L"" : L",") + std::to_wstring(ids[i]);
        }
        out += L"]";
    }
    result = out;
}

Touch::Touch() {
    D::Info(*this, "Touch", L"Does nothing but count");
    D::Arguments(*this, {});
}

void Touch::RunImpl() {
    ++Counters::runs;
}

Fail::Fail() {
    D::Info(*this, "Fail", L"Always fails");
    D::Input<&Fail::why, WStringType>(*this, "why", L"The reason",
                                      CommandBase::EMPTY_DETAILED_DESCRIPTION,
                                      CommandBase::Required);
    D::Return<&Fail::returnFlag, BoolType>(*this, L"Never true");
    D::Arguments(*this, {"why"});
}

// The counter rises before the throw, so a failed run still counts, and returnFlag keeps its
// initial false.
void Fail::RunImpl() {
    ++Counters::runs;
    std::string narrow;
    for (wchar_t c : why) {
        narrow += static_cast<char>(c); // the tests pass ASCII only
    }
    throw std::out_of_range(narrow);
}

namespace {
// Registers a command the way a plug-in's initialisation does: the prototype, then, when the
// declaration has optional properties, an options constructor on a second command.
template <class C> void RegisterCommand(OrbStrongModule& module) {
    const std::shared_ptr<CommandBase> prototype = Create<C>();
    module.Register(*prototype, &Create<C>);
    // Describe is the one command here with optional inputs, so it alone gets an options
    // constructor.
    if (prototype->GetReflectionInfo().ContainsOptionalProperties()) {
        // A second object keeps the options constructor from sharing the prototype's command.
        const std::shared_ptr<CommandBase> second = Create<C>();
        const CommandOptionsConstructor local(second);
        module.Register(local, &CreateOptionsConstructor<C>);
    }
}
} // namespace

void InitTestModule(OrbStrongModule& module) {
    RegisterCommand<SetLineWidth>(module);
    RegisterCommand<Describe>(module);
    RegisterCommand<Touch>(module);
    RegisterCommand<Fail>(module);
}

std::shared_ptr<OrbStrongModule> MakeTestModule() {
    // InitTestModule is handed over as a pointer and not called directly here; Initialize has to
    // come before the module is returned.
    auto module = std::make_shared<OrbStrongModule>("Hoops_TestCommands", L"Test commands", "Hoops",
                                                    &InitTestModule, nullptr);
    module->Initialize();
    return module;
}

} // namespace testcmd
