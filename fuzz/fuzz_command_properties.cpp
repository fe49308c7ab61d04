// Sets arbitrary values into every property of every command of the module through the
// run-by-name path, and runs the command. Whatever the values, a call either runs or throws
// a standard exception, and no segment is left open afterwards.
#include "FuzzTarget.h"

#include <hoops/HoopsSystem.h>
#include <hoops/hc.h>
#include <lumocore/SessionMgr.h>
#include <orbcommands/CommandRunner.h>
#include <orbcommands/OrbStrongModule.h>
#include <orbviz/PlainViews.h>
#include <orbviz/View3DHoops.h>

#include "plugin/HoopsScriptStrongCommands.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace {

// Reads the fuzz input front to back; past the end every read gives zeros.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool AtEnd() const { return m_pos >= m_size; }
    std::uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    std::uint64_t Word() {
        std::uint64_t value = 0;
        for (int i = 0; i < 8; ++i) {
            value = (value << 8) | Byte();
        }
        return value;
    }
    std::uint32_t Quad() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            value = (value << 8) | Byte();
        }
        return value;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

struct Session {
    std::shared_ptr<OrbStrongModule> module = CreateAndInitHoopsScriptStrongCommands();
    std::vector<const CommandRegistration*> commands;
    std::shared_ptr<Lumo::HOOPS::View3DHoops> hoopsView;
    std::shared_ptr<OrbVizCore::PlainCameraView> plainView;
    LumoCore::Document* document = nullptr;

    Session() {
        for (const auto& registration : module->GetRegistrations()) {
            if (!registration.isOptionsConstructor) {
                commands.push_back(&registration);
            }
        }
        hoopsView = std::make_shared<Lumo::HOOPS::View3DHoops>();
        hoopsView->LoadBuiltinScene();
        plainView = std::make_shared<OrbVizCore::PlainCameraView>();
        document = LumoCore::SessionMgr::Instance().NewDocument(L"fuzz");
    }
};

Session& TheSession() {
    static Session* session = new Session(); // lives for the process
    return *session;
}

std::shared_ptr<const WeakValue> ReadValue(Input& in) {
    switch (in.Byte() % 5) {
    case 0:
        return WeakValue::MakeBool(in.Byte() & 1);
    case 1:
        return WeakValue::MakeInteger(static_cast<std::int64_t>(in.Word()));
    case 2: {
        std::wstring text;
        const int length = in.Byte() % 64;
        for (int i = 0; i < length; ++i) {
            // Mostly small characters, sometimes anything a wchar_t can hold.
            const std::uint8_t lead = in.Byte();
            text.push_back(lead < 0xF0 ? static_cast<wchar_t>(lead)
                                       : static_cast<wchar_t>(in.Quad()));
        }
        return WeakValue::MakeWText(text);
    }
    case 3: {
        std::vector<std::uint64_t> ids;
        const int count = in.Byte() % 8;
        for (int i = 0; i < count; ++i) {
            ids.push_back(in.Byte() < 0xC0 ? in.Byte() : in.Word());
        }
        return WeakValue::MakeIdList(ids);
    }
    default:
        return std::make_shared<WeakValue>();
    }
}

std::string ReadName(Input& in, const CommandDeclaration& declaration) {
    const std::uint8_t choice = in.Byte();
    if (choice < 0xE0 && !declaration.properties.empty()) {
        return declaration.properties[choice % declaration.properties.size()].name;
    }
    std::string name;
    const int length = in.Byte() % 12;
    for (int i = 0; i < length; ++i) {
        name.push_back(static_cast<char>(in.Byte()));
    }
    return name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Session& session = TheSession();
    Input in(data, size);
    HC_Define_System_Options("fatal errors = off, errors = off, warnings = off");

    const CommandRegistration& command = *session.commands[in.Byte() % session.commands.size()];
    const std::string& name = command.declaration.name;
    // SaveHMF would write wherever the input says: it runs only against a view that is not a
    // HOOPS view, so that its name checks run and nothing is written.
    const int view = name == "SaveHMF" ? 1 : in.Byte() % 3;
    if (view == 0) {
        session.document->SetActiveView(session.hoopsView);
    } else if (view == 1) {
        session.document->SetActiveView(session.plainView);
    } else {
        session.document->SetActiveView(nullptr);
    }

    CommandCall call;
    const int values = in.Byte() % 4;
    for (int i = 0; i < values && !in.AtEnd(); ++i) {
        if (in.Byte() & 1) {
            std::string property = ReadName(in, command.declaration);
            call.named.emplace_back(std::move(property), ReadValue(in));
        } else {
            call.positional.push_back(ReadValue(in));
        }
    }
    try {
        RunCommandByName(*session.module, name, call);
    } catch (const std::exception&) {
        // Refused calls and failed runs are expected; what matters is what they leave.
    }
    if (hoops::OpenDepth() != 0) {
        std::abort(); // a command left a segment open
    }
    return 0;
}
