// ValidateRenderId against the built-in scene: the segment manager's calls on success and on
// each failure, and the render ids that name nothing.
#include "CommandFixture.h"

#include <orbviz/View3DAdapterHoops.h>

#include <stdexcept>
#include <string>

namespace {

using namespace commands_test;
using IdList = std::vector<std::uint64_t>;

// Combined with a real key it gives a number that differs in the top bit alone. If that bit were
// dropped on the way, the id would wrongly name the real node.
const std::uint64_t kHighBit = std::uint64_t{1} << 63;

class ValidateRenderIdTest : public CommandFixture {
protected:
    // The keys are looked up by content, so the tests do not depend on the numbers that the
    // graphics system hands out. In segment "1" the first entity that is not a segment becomes
    // shell; of several subsegments the last would be kept.
    void SetUp() override {
        CommandFixture::SetUp();
        view->LoadBuiltinScene();
        // Segment "1" and, inside it, its first geometry and its subsegment "chimney".
        for (const hoops::Entity& entity : hoops::ShowContents(Picture())) {
            if (entity.type == hoops::Entity::Type::Segment && entity.name == "1") {
                model = entity.key;
            }
        }
        for (const hoops::Entity& entity : hoops::ShowContents(model)) {
            if (entity.type == hoops::Entity::Type::Segment) {
                chimney = entity.key;
            } else if (shell == 0) {
                shell = entity.key;
            }
        }
        // 0 means not found. A fatal failure in SetUp keeps the test body from running, so no test
        // works with a missing key.
        ASSERT_NE(model, 0);
        ASSERT_NE(chimney, 0);
        ASSERT_NE(shell, 0);
    }

    static std::string Call(const char* function, HC_KEY key) {
        return std::string(function) + "(" + std::to_string(key) + ")";
    }
    // Builds a trace line such as "HC_Show_Owner_By_Key(7) -> 3" for key 7 and owner 3.
    static std::string Answer(const char* function, HC_KEY key, HC_KEY answer) {
        return Call(function, key) + " -> " + std::to_string(answer);
    }
    // Opening the picture through the segment manager.
    Lines OpenPictureCalls() const {
        // The picture is tested for existence only. The segments below it are also asked for their
        // owner, which ties each one to the segment opened before it.
        return {Answer("HC_Show_Existence_By_Key", Picture(), 1), OpenPicture()};
    }
    // Opening one segment of the parent id below owner.
    static Lines OpenSegmentCalls(HC_KEY key, HC_KEY owner) {
        // The order is fixed: the key must exist and belong to the open segment before it is
        // opened.
        return {Answer("HC_Show_Existence_By_Key", key, 1),
                Answer("HC_Show_Owner_By_Key", key, owner), Call("HC_Open_Segment_By_Key", key)};
    }
    // The key test of the last element within owner.
    static Lines ValidKeyCalls(HC_KEY key, HC_KEY owner) {
        // The same two questions as for a parent segment but no open, since the last element may
        // be geometry, which cannot be opened.
        return {Answer("HC_Show_Existence_By_Key", key, 1),
                Answer("HC_Show_Owner_By_Key", key, owner)};
    }
    static Lines Joined(std::initializer_list<Lines> parts) {
        Lines all;
        for (const Lines& part : parts) {
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    }
    static IdList Id(std::initializer_list<HC_KEY> keys) {
        IdList id;
        for (HC_KEY key : keys) {
            id.push_back(static_cast<std::uint64_t>(key));
        }
        return id;
    }

    HC_KEY model = 0;
    HC_KEY chimney = 0;
    HC_KEY shell = 0;
};

TEST_F(ValidateRenderIdTest, ValidIdsOpenTheParentTestTheLastElementAndCloseEverything) {
    struct Case {
        const char* what;
        IdList id;
        Lines expected;
    };
    // The last element is tested but not opened, so there is one close for the picture and one for
    // each element before the last. The id (model, shell) gives 2 + 3 + 2 + 2 = 9 lines, the id
    // (model) gives 2 + 2 + 1 = 5.
    const Case cases[] = {
        {"geometry in segment 1", Id({model, shell}),
         Joined({OpenPictureCalls(),
                 OpenSegmentCalls(model, Picture()),
                 ValidKeyCalls(shell, model),
                 {Close(), Close()}})},
        {"a segment of one element: the parent id is empty", Id({model}),
         Joined({OpenPictureCalls(), ValidKeyCalls(model, Picture()), {Close()}})},
        {"a subsegment", Id({model, chimney}),
         Joined({OpenPictureCalls(),
                 OpenSegmentCalls(model, Picture()),
                 ValidKeyCalls(chimney, model),
                 {Close(), Close()}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int run = 0; run < 2; ++run) { // nothing is remembered between runs
            StartTrace();
            EXPECT_TRUE(RunBool("ValidateRenderId", Ids(c.id)));
            EXPECT_EQ(trace, c.expected);
            EXPECT_EQ(hoops::OpenDepth(), 0);
        }
    }
}

TEST_F(ValidateRenderIdTest, IdsThatNameNoSceneNodeFailBeforeAnySegmentIsOpened) {
    // The third id names an existing entity at the wrong level, so a key that exists is not
    // enough: the whole path has to match.
    const IdList cases[] = {
        {},           // empty: reads and writes nothing outside it
        Id({999999}), // unknown
        Id({shell}),  // geometry of segment 1, but not below the picture
        {static_cast<std::uint64_t>(model), static_cast<std::uint64_t>(shell) | kHighBit},
        {~std::uint64_t{0}}, // -1 as a key
    };
    for (const IdList& id : cases) {
        TypedCommand command(*module, "ValidateRenderId");
        command.SetIds("renderid", id);
        StartTrace();
        EXPECT_EQ(MessageOf<std::runtime_error>([&] { command.Run(); }),
                  "RenderId does not represent a scene node")
            << id.size() << " elements";
        // Not even an existence query is traced, so these ids are turned down without asking the
        // graphics system.
        EXPECT_EQ(trace, Lines{});
        EXPECT_FALSE(command.GetBool());
    }
}

TEST_F(ValidateRenderIdTest, StaleLastElementFailsAfterTheSegmentsAreClosed) {
    // Deleted behind the viewer's back: the scene record still names it.
    HC_Delete_By_Key(shell);
    // Started after the deletion, so that the trace holds the command's calls alone.
    StartTrace();
    EXPECT_EQ(MessageOf<std::runtime_error>([&] {
                  Run("ValidateRenderId", Ids(Id({model, shell})));
              }),
              "invalid renderid (last element)");
    // The answer 0 ends the key test at once, so the owner is not asked for. Both closes still
    // come, for segment "1" and the picture.
    EXPECT_EQ(trace, Joined({OpenPictureCalls(),
                             OpenSegmentCalls(model, Picture()),
                             {Answer("HC_Show_Existence_By_Key", shell, 0), Close(), Close()}}));
    EXPECT_EQ(hoops::OpenDepth(), 0);
}

TEST_F(ValidateRenderIdTest, FailureToOpenThePicturePassesOutAndClosesNothing) {
    const IdList id = Id({model});
    // Read before the deletion, because the expected trace line needs the key afterwards.
    const HC_KEY picture = Picture();
    HC_Delete_By_Key(picture);
    StartTrace();
    EXPECT_THROW(Run("ValidateRenderId", Ids(id)), std::runtime_error);
    // A single line: the picture was not opened, so a close here would have no open to match.
    EXPECT_EQ(trace, Lines{Answer("HC_Show_Existence_By_Key", picture, 0)});
    EXPECT_EQ(hoops::OpenDepth(), 0);
}

} // namespace
