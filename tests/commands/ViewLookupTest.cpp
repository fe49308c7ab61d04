// The view commands when the current view is not a HOOPS view: each fails with its own message
// before any graphics call; the commands that need no view work with any view or none.
#include "CommandFixture.h"

#include <orbviz/PlainViews.h>

#include <filesystem>
#include <functional>
#include <stdexcept>

namespace {

using namespace commands_test;

struct ViewCommand {
    const char* command;
    std::function<void(TypedCommand&)> setInputs;
    const char* message;
};

std::vector<ViewCommand> ViewCommands() {
    const std::string file =
        (std::filesystem::temp_directory_path() / "lumo_view_lookup.hmf").string();
    return {
        {"SaveHMF",
         [file](TypedCommand& c) {
             c.SetWString("filename", std::wstring(file.begin(), file.end()));
         },
         "Error: \"Hoops.saveHMF\" - not a HOOPS view"},
        {"setAntiAlias", [](TypedCommand& c) { c.SetBool("on", true); },
         "Error: \"Hoops.setAntiAlias\" - not a HOOPS view"},
        {"SetHeuristics", [](TypedCommand& c) { c.SetWString("options", L"quick moves"); },
         "Error: \"Hoops.SetHeuristics\" - not a HOOPS view"},
        {"SetLineWidth", [](TypedCommand& c) { c.SetInt("width", 2); },
         "Error: \"Hoops.SetLineWidth\" - not a HOOPS view"},
        {"SetRenderingOpts", [](TypedCommand& c) { c.SetWString("options", L"local viewer"); },
         "Error: \"Hoops.SetRenderingOpts\" - not a HOOPS view"},
        {"setShadow", [](TypedCommand& c) { c.SetBool("on", false); },
         "Error: \"Hoops.setShadow\" - not a HOOPS view"},
        {"ShowDriverOpts", [](TypedCommand&) {},
         "Error: \"Hoops.ShowDriverOpts\" - not a HOOPS view"},
        {"ShowErrors", [](TypedCommand& c) { c.SetBool("on", true); },
         "Error: \"Hoops.ShowErrors\" - not a HOOPS view"},
        {"ValidateRenderId", [](TypedCommand& c) { c.SetIds("renderid", {1}); },
         "Error: \"Hoops.ValidateRenderId\" - not a HOOPS view"},
    };
}

struct OtherView {
    const char* name;
    std::function<void(CommandFixture&)> install;
};

class ViewLookupTest : public CommandFixture {
protected:
    void TearDown() override {
        std::filesystem::remove(std::filesystem::temp_directory_path() / "lumo_view_lookup.hmf");
        CommandFixture::TearDown();
    }

    // Every way the current view can fail to be a HOOPS view.
    void ForEachOtherView(const std::function<void(const char*)>& body) {
        SetView(std::make_shared<OrbVizCore::PlainCameraView>());
        body("a view of another class with a camera");
        SetView(std::make_shared<OrbVizCore::SketchView>());
        body("a view without a camera");
        SetView(nullptr);
        body("no view");
        Session().CloseAllDocuments();
        body("no document");
    }
};

TEST_F(ViewLookupTest, ViewCommandsFailWithTheirMessageAndMakeNoGraphicsCall) {
    ForEachOtherView([this](const char* situation) {
        for (const ViewCommand& c : ViewCommands()) {
            SCOPED_TRACE(std::string(c.command) + " with " + situation);
            TypedCommand command(*module, c.command);
            c.setInputs(command);
            StartTrace();
            EXPECT_EQ(MessageOf<std::runtime_error>([&] { command.Run(); }), c.message);
            EXPECT_EQ(trace, Lines{});
            if (std::string(c.command) != "ShowDriverOpts") {
                EXPECT_FALSE(command.GetBool());
            }
        }
    });
}

TEST_F(ViewLookupTest, FailedRunResetsAReturnValueThatAnEarlierRunSet) {
    for (const ViewCommand& c : ViewCommands()) {
        if (std::string(c.command) == "ShowDriverOpts") {
            continue; // its report is text, kept on failure
        }
        SCOPED_TRACE(c.command);
        std::shared_ptr<OrbVizCore::IView3D> hoopsView = view;
        SetView(hoopsView);
        view->LoadBuiltinScene(); // gives ValidateRenderId an id to find
        TypedCommand command(*module, c.command);
        c.setInputs(command);
        if (std::string(c.command) == "ValidateRenderId") {
            command.SetIds("renderid", view->GetHoopsAdapter()->GetRenderIds().front());
        }
        command.Run();
        ASSERT_TRUE(command.GetBool());

        SetView(std::make_shared<OrbVizCore::SketchView>());
        EXPECT_THROW(command.Run(), std::runtime_error);
        EXPECT_FALSE(command.GetBool());
    }
}

TEST_F(ViewLookupTest, ShowDriverOptsKeepsItsEarlierReportWhenTheViewIsMissing) {
    TypedCommand command(*module, "ShowDriverOpts");
    command.Run();
    const std::wstring report = command.GetWString();
    ASSERT_FALSE(report.empty());
    SetView(nullptr);
    EXPECT_THROW(command.Run(), std::runtime_error);
    EXPECT_EQ(command.GetWString(), report);
}

TEST_F(ViewLookupTest, VersionAndShowSystemOptsNeedNoView) {
    const std::wstring version = RunText("Version");
    const std::wstring options = RunText("ShowSystemOpts");
    ForEachOtherView([&](const char* situation) {
        SCOPED_TRACE(situation);
        EXPECT_EQ(RunText("Version"), version);
        EXPECT_EQ(RunText("ShowSystemOpts"), options);
    });
}

} // namespace
