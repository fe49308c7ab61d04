// A session whose document's active view is a HOOPS view, the plug-in's module, and the
// graphics system's trace of the calls a command makes.
#pragma once

#include "plugin/HoopsScriptStrongCommands.h"

#include "TypedCommand.h"
#include <hoops/HoopsSystem.h>
#include <lumocore/SessionMgr.h>

#include <lumocore/IView3D.h>
#include <orbcommands/CommandRunner.h>
#include <orbcommands/OrbStrongModule.h>
#include <orbcommands/WeakValue.h>
#include <orbviz/View3DHoops.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace commands_test {

using Lines = std::vector<std::string>;

// Wraps one value as the sole positional argument; the helpers below differ only in the kind of
// WeakValue they make.
inline CommandCall Positional(std::shared_ptr<const WeakValue> value) {
    CommandCall call;
    call.positional.push_back(std::move(value));
    return call;
}
inline CommandCall Bool(bool value) {
    return Positional(WeakValue::MakeBool(value));
}
inline CommandCall Int(std::int64_t value) {
    return Positional(WeakValue::MakeInteger(value));
}
inline CommandCall Text(const std::wstring& value) {
    return Positional(WeakValue::MakeWText(value));
}
inline CommandCall Ids(const std::vector<std::uint64_t>& value) {
    return Positional(WeakValue::MakeIdList(value));
}

class CommandFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The session outlives a single test, so documents left by an earlier one go first. The
        // view is made after the reset, so nothing the test uses predates it.
        Session().CloseAllDocuments();
        hoops::Reset();
        document = Session().NewDocument(L"commands");
        view = std::make_shared<Lumo::HOOPS::View3DHoops>();
        document->SetActiveView(view);
        module = CreateAndInitHoopsScriptStrongCommands();
    }

    void TearDown() override {
        // Both callbacks capture this fixture and must be gone before it is destroyed. Dropping
        // them first also keeps the closing of documents out of the trace.
        hoops::SetTraceSink({});
        hoops::SetErrorHandler({});
        Session().CloseAllDocuments();
    }

    static LumoCore::SessionMgr& Session() { return LumoCore::SessionMgr::Instance(); }

    // From here on every HC_ call is recorded (calls made while setting up a scene are not).
    void StartTrace() {
        // Clearing here lets a test call this before each case and compare only that case's calls.
        trace.clear();
        hoops::SetTraceSink([this](const std::string& line) { trace.push_back(line); });
    }

    // Reports go to the test instead of the error display.
    void CollectReports() {
        // This is an HC_ call itself, so a test calls CollectReports before StartTrace to keep it
        // out of the trace.
        HC_Define_System_Options("fatal errors = off, errors = off, warnings = off");
        hoops::SetErrorHandler([this](const hoops::Report& report) { reports.push_back(report); });
    }

    // Changes only what the document shows. The member view stays the original, so Picture() still
    // gives the key of that one.
    void SetView(std::shared_ptr<OrbVizCore::IView3D> other) {
        document->SetActiveView(std::move(other));
    }

    std::shared_ptr<WeakValue> Run(const std::string& command, const CommandCall& call = {}) {
        return RunCommandByName(*module, command, call);
    }
    bool RunBool(const std::string& command, const CommandCall& call = {}) {
        const std::shared_ptr<WeakValue> result = Run(command, call);
        // A missing result and one of another type are both recorded as a failure, and the test
        // goes on with false.
        if (!result || result->AsBool() == nullptr) {
            ADD_FAILURE() << command << ": no bool result";
            return false;
        }
        return *result->AsBool();
    }
    std::wstring RunText(const std::string& command, const CommandCall& call = {}) {
        const std::shared_ptr<WeakValue> result = Run(command, call);
        if (!result || result->AsWText() == nullptr) {
            ADD_FAILURE() << command << ": no text result";
            return {};
        }
        return *result->AsWText();
    }

    HC_KEY Picture() const { return view->GetPictureKey(); }
    // The trace line expected when a command opens the picture segment: a key of 5 would give
    // "HC_Open_Segment_By_Key(5)".
    std::string OpenPicture() const {
        return "HC_Open_Segment_By_Key(" + std::to_string(Picture()) + ")";
    }
    static std::string Close() { return "HC_Close_Segment()"; }

    // Not deleted by the fixture; TearDown closes it through the session.
    LumoCore::Document* document = nullptr;
    std::shared_ptr<Lumo::HOOPS::View3DHoops> view;
    std::shared_ptr<OrbStrongModule> module;
    Lines trace;
    std::vector<hoops::Report> reports;
};

// The message of the exception a call raises, checked to be of type E.
template <class E, class F> std::string MessageOf(F&& call) {
    // Another standard exception, or none, comes back as text that differs from the wanted
    // message, so the comparison fails with a readable reason. A thrown type not derived from
    // std::exception passes through, unless it is E.
    try {
        call();
    } catch (const E& error) {
        return error.what();
    } catch (const std::exception& error) {
        return std::string("unexpected exception: ") + error.what();
    }
    return "no exception";
}

} // namespace commands_test
