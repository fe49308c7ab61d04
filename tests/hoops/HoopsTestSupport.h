// What the graphics-system tests share: a fresh system per test, reports collected instead
// of shown, and helpers to build small scenes.
#pragma once

#include <hoops/HoopsSystem.h>
#include <hoops/hc.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace hoops::test {

class GraphicsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class HoopsTest : public ::testing::Test {
protected:
    std::vector<Report> reports;

    void SetUp() override {
        Reset();
        SetErrorHandler([this](const Report& report) { reports.push_back(report); });
        HC_Define_System_Options("fatal errors = off, errors = off, warnings = off");
    }
    void TearDown() override { Reset(); }

    // Turns every report from now on into a GraphicsError.
    void throwOnReports() {
        SetErrorHandler([](const Report& report) { throw GraphicsError(FormatReport(report)); });
    }

    std::string lastMessage() const { return reports.empty() ? "" : reports.back().message; }
};

// A file's whole content, byte for byte.
inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

inline HC_KEY openPicture() {
    return HC_Open_Segment("/picture");
}

inline HC_KEY insertLine(HC_POINT a, HC_POINT b) {
    const HC_POINT points[] = {a, b};
    return HC_Insert_Polyline(2, points);
}

} // namespace hoops::test
