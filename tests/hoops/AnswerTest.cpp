// Answers of the Show calls: their content, and the limit that keeps them inside a caller's
// buffer, which has no length.
#include "HoopsTestSupport.h"

#include "commands/DeviceInfoItems.h"

#include <cstring>
#include <ostream>
#include <string>

namespace hoops::test {
namespace {

// Driver options belong to the open segment, and the call is refused when none is open, so the
// picture is opened for every test here.
class Answers : public HoopsTest {
protected:
    void SetUp() override {
        HoopsTest::SetUp();
        openPicture();
    }
};

// A buffer of the size the commands use (3000 bytes), with guard bytes on both sides.
struct GuardedBuffer {
    static constexpr std::size_t kGuard = 64;
    static constexpr std::size_t kSize = 3000;
    // Not zero, so that a terminating NUL written one byte too far also changes a guard.
    static constexpr char kFill = '\x5a';
    // 64 + 3000 + 64 = 3128 bytes. The calls get a pointer to byte 64.
    std::vector<char> bytes = std::vector<char>(kGuard + kSize + kGuard, kFill);

    char* data() { return bytes.data() + kGuard; }
    bool guardsIntact() const {
        // One pass covers both guards: i = 0 looks at byte 0 and at byte 3064, the first one after
        // the buffer.
        for (std::size_t i = 0; i < kGuard; ++i)
            if (bytes[i] != kFill || bytes[kGuard + kSize + i] != kFill)
                return false;
        return true;
    }
};

// An answer of exactly `length` bytes from HC_Show_Driver_Options: "title=" and x's.
void setDriverAnswerLength(std::size_t length) {
    // The answer drops the blanks around "=", so its fixed part "title=" has 6 bytes and a length
    // of 2998 needs 2992 x's. The length must be at least 6, or the unsigned subtraction wraps.
    const std::string text = "title = " + std::string(length - 6, 'x');
    HC_Set_Driver_Options(text.c_str());
}

struct LengthCase {
    std::size_t length;
    bool cut;
};

void PrintTo(const LengthCase& c, std::ostream* out) {
    *out << c.length << " bytes" << (c.cut ? ", cut" : "");
}

class AnswerLength : public Answers, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(AnswerLength, IsCutAtTheLimitWithAWarningAndNothingWrittenPast) {
    const LengthCase& c = GetParam();
    setDriverAnswerLength(c.length);
    // No report so far means that the one counted below comes from the Show call.
    ASSERT_TRUE(reports.empty()) << lastMessage();
    GuardedBuffer buffer;
    HC_Show_Driver_Options(buffer.data());
    EXPECT_TRUE(buffer.guardsIntact());
    const std::size_t written = std::strlen(buffer.data());
    // The limit of 2999 leaves the last of the 3000 bytes for the terminating NUL.
    EXPECT_EQ(written, c.cut ? std::size_t{HC_MAX_ANSWER} : c.length);
    EXPECT_EQ(std::string(buffer.data(), 6), "title=");
    if (c.cut) {
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].severity, Report::Severity::Warning);
        EXPECT_EQ(reports[0].message,
                  "the answer of " + std::to_string(c.length) + " bytes was cut to 2999");
    } else {
        EXPECT_TRUE(reports.empty()) << lastMessage();
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, AnswerLength,
                         ::testing::Values(LengthCase{2998, false}, LengthCase{2999, false},
                                           LengthCase{3000, true}, LengthCase{3001, true},
                                           LengthCase{100000, true}),
                         [](const auto& test) {
                             return std::to_string(test.param.length) + "Bytes" +
                                    (test.param.cut ? "Cut" : "Whole");
                         });

TEST_F(Answers, ACutAnswerWithAThrowingHandlerIsStillWrittenSafely) {
    setDriverAnswerLength(5000);
    // Switched on after the options are set, so only the warning about the cut can throw. The
    // checks below show that the shortened answer is complete, with its NUL, when the exception
    // leaves.
    throwOnReports();
    GuardedBuffer buffer;
    EXPECT_THROW(HC_Show_Driver_Options(buffer.data()), GraphicsError);
    EXPECT_TRUE(buffer.guardsIntact());
    EXPECT_EQ(std::strlen(buffer.data()), std::size_t{HC_MAX_ANSWER});
}

TEST_F(Answers, DeviceInfoAnswersEveryItemTheDriverReportAsks) {
    for (const char* item : Lumo::HOOPS::kDriverReportDeviceItems) {
        GuardedBuffer buffer;
        HC_Show_Device_Info(".", item, buffer.data());
        EXPECT_GT(std::strlen(buffer.data()), 0u) << item;
        EXPECT_TRUE(buffer.guardsIntact());
    }
    EXPECT_TRUE(reports.empty()) << lastMessage();
    char answer[HC_MAX_ANSWER + 1];
    HC_Show_Device_Info(".", "alive", answer);
    EXPECT_STREQ(answer, "yes");
    HC_Show_Device_Info("/picture", "Driver  Type", answer); // spaced and cased freely
    EXPECT_STREQ(answer, "headless");
}

TEST_F(Answers, RefusedShowCallsLeaveAnEmptyAnswer) {
    char answer[HC_MAX_ANSWER + 1];
    // Old text in the buffer shows that a refused call clears it instead of leaving it untouched.
    std::strcpy(answer, "stale");
    HC_Show_Device_Info(".", "colour depth", answer);
    EXPECT_STREQ(answer, "");
    EXPECT_EQ(lastMessage(), "unknown device information item \"colour depth\"");

    std::strcpy(answer, "stale");
    HC_Show_Device_Info("/nowhere", "alive", answer);
    EXPECT_STREQ(answer, "");

    // Closes the picture that SetUp opened. From here on neither the driver options nor "." has a
    // segment to refer to.
    HC_Close_Segment();
    std::strcpy(answer, "stale");
    HC_Show_Driver_Options(answer);
    EXPECT_STREQ(answer, "");
    EXPECT_EQ(lastMessage(), "no segment is open");
    std::strcpy(answer, "stale");
    HC_Show_Device_Info(".", "alive", answer);
    EXPECT_STREQ(answer, "");

    HC_Show_System_Options(nullptr);
    EXPECT_EQ(lastMessage(), "the answer buffer is a null pointer");
    // One report for each refused call: the unknown item, the unknown segment, the two calls
    // without an open segment and the null buffer.
    EXPECT_EQ(reports.size(), 5u);
}

TEST_F(Answers, DriverOptionsAnswerWhatTheOpenSegmentHolds) {
    char answer[HC_MAX_ANSWER + 1];
    HC_Show_Driver_Options(answer);
    EXPECT_STREQ(answer, "");
    HC_Set_Driver_Options("border, title = Lumo");
    HC_Open_Segment("inner");
    HC_Set_Driver_Options("double-buffering = off");
    // The answer holds only what "inner" was given itself; the border and title of the picture
    // around it are not inherited into it.
    HC_Show_Driver_Options(answer);
    EXPECT_STREQ(answer, "double-buffering=off");
    HC_Close_Segment();
    // The option set in "inner" has not reached the picture, whose text comes back without the
    // blanks it was set with.
    HC_Show_Driver_Options(answer);
    EXPECT_STREQ(answer, "border,title=Lumo");
}

} // namespace
} // namespace hoops::test
