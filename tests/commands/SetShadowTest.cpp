// setShadow: the shadow text built from the bounding box of segment "1", or the text that
// removes it.
#include "CommandFixture.h"

#include "commands/SetShadow.h"

#include "TestPlatform.h"

#include <cstdio>
#include <limits>
#include <string>

namespace {

using namespace commands_test;

class SetShadowTest : public CommandFixture {
protected:
    // Segment "1" below the picture, holding a polyline between two points.
    void ModelBetween(HC_POINT low, HC_POINT high) {
        // Two opens need two closes, innermost first. A segment left open here would become the
        // place where the command's own calls start.
        HC_Open_Segment_By_Key(Picture());
        HC_Open_Segment("1");
        const HC_POINT points[] = {low, high};
        HC_Insert_Polyline(2, points);
        HC_Close_Segment();
        HC_Close_Segment();
    }

    // The trace is compared character by character, so the uneven blanks in this text are part of
    // what is expected. Only the last plane coefficient varies.
    static std::string ShadowOptions(const std::string& planeValue) {
        return "HC_Set_Rendering_Options(\"simple shadow = (on  , plane = (0.0, 0.0, 1.0, " +
               planeValue + "), blurring = 30, light= (0,0,1), color = gray)\")";
    }
};

TEST_F(SetShadowTest, OffSendsOneTextAndComputesNoBox) {
    // A box could be computed here, so its absence from the trace shows that switching off does
    // not ask for it.
    ModelBetween({0, 0, -2.5f}, {1, 1, 4});
    StartTrace();
    EXPECT_TRUE(RunBool("setShadow", Bool(false)));
    EXPECT_EQ(trace,
              (Lines{OpenPicture(), "HC_Set_Rendering_Options(\"no simple shadow\")", Close()}));
}

TEST_F(SetShadowTest, OnPutsThePlaneThroughTheLowestPointOfSegmentOne) {
    // A plane (0, 0, 1, d) holds the points with z + d = 0. The lowest z is -2.5, so d is 2.5.
    ModelBetween({0, 0, -2.5f}, {1, 1, 4});
    StartTrace();
    EXPECT_TRUE(RunBool("setShadow", Bool(true)));
    EXPECT_EQ(trace,
              (Lines{OpenPicture(), "HC_Compute_Circumcuboid(\"1\") -> (0, 0, -2.5), (1, 1, 4)",
                     ShadowOptions("2.500"), Close()}));
    EXPECT_NE(hoops::ShowRenderingOptions(Picture()).find("simple shadow"), std::string::npos);
}

TEST_F(SetShadowTest, PlaneValueIsTheNegatedFloorWithThreeDecimals) {
    struct Case {
        float low;
        float high;
        const char* printed;
    };
    // Negation comes before rounding, and the sign survives it: 0.0004 becomes -0.0004 and prints
    // as "-0.000", while -0.0004 prints as "0.000".
    const Case cases[] = {
        {0.0F, 3.0F, "-0.000"}, // the sign of the zero is flipped
        {1.25F, 2.0F, "-1.250"}, {-0.0004F, 1.0F, "0.000"},      {0.0004F, 1.0F, "-0.000"},
        {-2.5F, -1.0F, "2.500"}, {-12345.5F, 0.0F, "12345.500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printed);
        // Each case starts from a fresh system and view, so that the polyline of one case cannot
        // stretch the box of the next.
        hoops::Reset();
        view = std::make_shared<Lumo::HOOPS::View3DHoops>();
        SetView(view);
        ModelBetween({0, 0, c.low}, {1, 1, c.high});
        StartTrace();
        EXPECT_TRUE(RunBool("setShadow", Bool(true)));
        ASSERT_EQ(trace.size(), 4U);
        EXPECT_EQ(trace[2], ShadowOptions(c.printed));
    }
}

TEST_F(SetShadowTest, WithoutABoxThePlaneGoesThroughHeightZero) {
    CollectReports();
    // No segment "1" at all: the graphics system reports it and writes no corners.
    StartTrace();
    EXPECT_TRUE(RunBool("setShadow", Bool(true)));
    EXPECT_EQ(trace, (Lines{OpenPicture(), "HC_Compute_Circumcuboid(\"1\") -> none, none",
                            ShadowOptions("-0.000"), Close()}));
    EXPECT_EQ(reports.size(), 1U);

    // Segment "1" without geometry: no box either.
    HC_Open_Segment_By_Key(Picture());
    // Creating does not open the segment, so the single close below matches the picture's open.
    HC_Create_Segment("1");
    HC_Close_Segment();
    StartTrace();
    EXPECT_TRUE(RunBool("setShadow", Bool(true)));
    EXPECT_EQ(trace, (Lines{OpenPicture(), "HC_Compute_Circumcuboid(\"1\") -> none, none",
                            ShadowOptions("-0.000"), Close()}));
}

TEST(SetShadowFormatTest, PlaneValueHasAtLeastFiveCharacters) {
    using Lumo::HOOPS::SetShadow;
    // "2.500" fills the width of five exactly, longer values grow past it, and "inf" is padded
    // with two blanks in front.
    EXPECT_EQ(SetShadow::FormatPlaneValue(2.5), "2.500");
    EXPECT_EQ(SetShadow::FormatPlaneValue(-0.0), "-0.000");
    EXPECT_EQ(SetShadow::FormatPlaneValue(1e6), "1000000.000");
    EXPECT_EQ(SetShadow::FormatPlaneValue(std::numeric_limits<double>::infinity()), "  inf");
}

TEST_F(SetShadowTest, PlaneValueUsesAPointWhateverTheNumericLocale) {
    ModelBetween({0, 0, -2.5f}, {1, 1, 4});
    testplatform::CommaNumericLocale locale;
    if (!locale.active()) {
        GTEST_SKIP() << testplatform::CommaNumericLocale::Requirement();
    }
    char printed[16];
    std::snprintf(printed, sizeof printed, "%5.3f", 2.5);
    // Without this check the test could pass under a locale that prints a point anyway, and would
    // prove nothing.
    ASSERT_STREQ(printed, "2,500"); // the locale is in force for printf

    StartTrace();
    EXPECT_TRUE(RunBool("setShadow", Bool(true)));
    ASSERT_EQ(trace.size(), 4U);
    EXPECT_EQ(trace[2], ShadowOptions("2.500"));
}

} // namespace
