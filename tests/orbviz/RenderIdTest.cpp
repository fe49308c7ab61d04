/*
 * Checks an id made of a list of 64-bit elements and an origin: it can be shortened from the end
 * but not lengthened, it is indexed with bounds checks, and copies share nothing. Refused
 * operations must throw std::out_of_range, and a refused length must also leave the elements as
 * they were.
 */
#include <orbviz/RenderId.h>

#include <gtest/gtest.h>

#include <climits>

namespace {

using OrbVizCore::RenderId;

const RenderId::OriginEnum sceneGraph = RenderId::SceneGraphOrigin;

TEST(RenderId, HoldsItsElementsAndOrigin) {
    const RenderId id({7, 11, UINT64_MAX}, sceneGraph);
    EXPECT_EQ(id.Length(), 3);
    EXPECT_EQ(id[0], 7u);
    EXPECT_EQ(id[2], UINT64_MAX);
    EXPECT_EQ(id.GetOrigin(), RenderId::SceneGraphOrigin);
    // Pins the enumerator's number, so reordering the enum fails here.
    EXPECT_EQ(static_cast<int>(RenderId::SceneGraphOrigin), 1);
}

TEST(RenderId, SetLengthKeepsTheFirstElementsOrRefuses) {
    const std::vector<std::uint64_t> elements{5, 6, 7};
    struct Case {
        int length;
        bool accepted;
    };
    // The current length 3 is accepted and changes nothing, while 4 is refused, because there is
    // no element to fill the new place.
    const Case cases[] = {{3, true},  {2, true},        {0, true},       {-1, false},
                          {4, false}, {INT_MIN, false}, {INT_MAX, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        // Built afresh for each case, since an accepted SetLength drops elements the next case
        // needs.
        RenderId id(elements, sceneGraph);
        if (c.accepted) {
            id.SetLength(c.length);
            EXPECT_EQ(id.GetElements(),
                      std::vector<std::uint64_t>(elements.begin(), elements.begin() + c.length));
        } else {
            EXPECT_THROW(id.SetLength(c.length), std::out_of_range);
            EXPECT_EQ(id.GetElements(), elements) << "a refused length changed the id";
        }
    }
}

TEST(RenderId, IndexOutsideTheIdThrows) {
    const RenderId id({5, 6}, sceneGraph);
    const RenderId empty({}, sceneGraph);
    EXPECT_THROW(id[-1], std::out_of_range);
    EXPECT_THROW(id[2], std::out_of_range);
    EXPECT_THROW(id[INT_MIN], std::out_of_range);
    // With length 0 not even position 0 is valid.
    EXPECT_THROW(empty[0], std::out_of_range);
    EXPECT_THROW(empty[-1], std::out_of_range);
    // The throw itself is already required above; this block checks the wording. The range ends at
    // length minus one, so two elements give 0..1.
    try {
        id[2];
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "RenderId: position 2 is outside 0..1");
    }
}

// The parent of a one-element id is empty; shortening the empty id again is refused.
TEST(RenderId, ParentOfAShortId) {
    RenderId parent({42}, sceneGraph);
    parent.SetLength(parent.Length() - 1);
    EXPECT_EQ(parent.Length(), 0);
    // Length 0 minus 1 asks for -1, which must be refused as a negative length.
    EXPECT_THROW(parent.SetLength(parent.Length() - 1), std::out_of_range);
}

TEST(RenderId, CopiesAreIndependent) {
    RenderId original({1, 2, 3}, sceneGraph);
    RenderId copy(original);
    copy.SetLength(1);
    EXPECT_EQ(original.Length(), 3);
    // Starts with another length and another origin, so the checks below show that assignment
    // replaces both.
    RenderId assigned({9}, RenderId::UnknownOrigin);
    assigned = original;
    // Emptying the source after the assignment shows that assigned holds its own elements.
    original.SetLength(0);
    EXPECT_EQ(assigned.GetElements(), (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_EQ(assigned.GetOrigin(), RenderId::SceneGraphOrigin);
}

} // namespace
