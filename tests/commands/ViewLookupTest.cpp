// The view commands when the current view is not a HOOPS view: each fails with its own message
// before any graphics call; the commands that need no view work with any view or none.
#include "CommandFixture.h"
#include "ModuleCommands.h"

#include <orbviz/PlainViews.h>
#include <orbviz/View3DAdapterHoops.h>

#include <filesystem>
#include <functional>
#include <stdexcept>

namespace {

using namespace commands_test;

using module_commands::ModuleCommand;
using module_commands::ModuleCommands;

const std::filesystem::path& SavePath() {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / "lumo_view_lookup.hmf";
    return path;
}

// The view commands' calls; a render id of the built-in scene where the view holds it, else one
// that names nothing (the lookup fails before it is read).
CommandCall ValidCall(const ModuleCommand& c, Lumo::HOOPS::View3DHoops& hoopsView) {
    const std::vector<std::vector<std::uint64_t>> ids = hoopsView.GetHoopsAdapter()->GetRenderIds();
    return c.validCall(
        {SavePath().wstring(), ids.empty() ? std::vector<std::uint64_t>{1} : ids.front()});
}

struct OtherView {
    const char* name;
    std::function<void(CommandFixture&)> install;
};

class ViewLookupTest : public CommandFixture {
protected:
    void TearDown() override {
        std::filesystem::remove(SavePath());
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
        for (const ModuleCommand& c : ModuleCommands()) {
            if (c.notHoopsViewMessage == nullptr) {
                continue;
            }
            SCOPED_TRACE(std::string(c.name) + " with " + situation);
            TypedCommand command(*module, c.name);
            module_commands::SetInputs(command, ValidCall(c, *view));
            StartTrace();
            EXPECT_EQ(MessageOf<std::runtime_error>([&] { command.Run(); }), c.notHoopsViewMessage);
            EXPECT_EQ(trace, Lines{});
            if (!c.returnsText) {
                EXPECT_FALSE(command.GetBool());
            }
        }
    });
}

TEST_F(ViewLookupTest, FailedRunResetsAReturnValueThatAnEarlierRunSet) {
    for (const ModuleCommand& c : ModuleCommands()) {
        if (c.notHoopsViewMessage == nullptr || c.returnsText) {
            continue; // a text report is kept on failure
        }
        SCOPED_TRACE(c.name);
        std::shared_ptr<OrbVizCore::IView3D> hoopsView = view;
        SetView(hoopsView);
        view->LoadBuiltinScene(); // gives ValidateRenderId an id to find
        TypedCommand command(*module, c.name);
        module_commands::SetInputs(command, ValidCall(c, *view));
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
