// The built-in scene through the HOOPS view's fitted camera, against a committed picture: any
// change in what is drawn shows. Set LUMO_UPDATE_RENDER_REFERENCE=1 to write the picture anew
// after a change that is meant.
#include <hoops/HoopsSystem.h>
#include <orbviz/View3DHoops.h>
#include <render/PictureCamera.h>
#include <render/Render.h>

#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

namespace hoops::render::test {
namespace {

// Renders the built-in scene through the view's fitted camera and tests the result in two ways:
// channel by channel against a stored PNG, and by where the drawn pixels lie. Both tests pass the
// view's picture key and camera to RenderSegment and index the result as packed rows of four bytes
// per pixel. The PNG reader reports failure by returning a default Image, which the first test
// catches through its width check.
Image readPng(const std::string& path) {
    png_image header{};
    header.version = PNG_IMAGE_VERSION;
    Image image;
    if (!png_image_begin_read_from_file(&header, path.c_str()))
        return image;
    // Asking for RGBA makes libpng convert whatever layout the file has. It must be set before
    // PNG_IMAGE_SIZE, which derives the byte count from it: 200 x 150 x 4 = 120000.
    header.format = PNG_FORMAT_RGBA;
    image.width = static_cast<int>(header.width);
    image.height = static_cast<int>(header.height);
    image.rgba.resize(PNG_IMAGE_SIZE(header));
    if (!png_image_finish_read(&header, nullptr, image.rgba.data(), 0, nullptr))
        image = Image{};
    png_image_free(&header);
    return image;
}

// Resets on both sides of a test, so that neither an earlier test's scene nor this one's carries
// over.
class BuiltinScene : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
};

TEST_F(BuiltinScene, MatchesTheCommittedPicture) {
    Lumo::HOOPS::View3DHoops view;
    view.LoadBuiltinScene();
    const Image image = RenderSegment(view.GetPictureKey(),
                                      hoops::render::PictureCamera(*view.GetCamera()), 200, 150);
    // Being set is enough, whatever the value; the test then ends as skipped, with nothing
    // compared.
    if (std::getenv("LUMO_UPDATE_RENDER_REFERENCE")) {
        std::ofstream(LUMO_RENDER_REFERENCE, std::ios::binary) << EncodePng(image);
        GTEST_SKIP() << "wrote " << LUMO_RENDER_REFERENCE;
    }
    const Image reference = readPng(LUMO_RENDER_REFERENCE);
    // Both size checks must stop the test, since the loop below indexes the reference by the
    // rendered picture's length.
    ASSERT_EQ(reference.width, 200) << "cannot read " << LUMO_RENDER_REFERENCE;
    ASSERT_EQ(reference.height, 150);
    // Tolerance for rounding in another driver; a moved, missing or recoloured part of the
    // scene changes far more pixels than this by far more.
    long total = 0;
    int far = 0;
    for (std::size_t i = 0; i < image.rgba.size(); ++i) {
        const int d = std::abs(image.rgba[i] - reference.rgba[i]);
        total += d;
        far += d > 24 ? 1 : 0;
    }
    // The mean is over channels, alpha included: with 120000 of them the differences must add up
    // to less than 120000.
    EXPECT_LT(static_cast<double>(total) / static_cast<double>(image.rgba.size()), 1.0);
    // Counts channels, not pixels: 20 pixels with three channels far off already reach 60.
    EXPECT_LT(far, 60);
}

TEST_F(BuiltinScene, TheFittedCameraShowsTheWholeModelAndALoadedSceneRefitsIt) {
    Lumo::HOOPS::View3DHoops view;
    view.LoadBuiltinScene();
    const Image image = RenderSegment(view.GetPictureKey(),
                                      hoops::render::PictureCamera(*view.GetCamera()), 160, 120);
    // One cleared pixel gives the background colour, so the test need not know its value.
    const Image empty = ClearAndReadBack(1, 1);
    const auto isBackground = [&](int x, int y) {
        const auto i = static_cast<std::size_t>((y * image.width + x) * 4);
        return std::equal(empty.rgba.begin(), empty.rgba.end(),
                          image.rgba.begin() + static_cast<std::ptrdiff_t>(i));
    };
    int border = 0;
    int inside = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const bool edge = x == 0 || y == 0 || x == image.width - 1 || y == image.height - 1;
            (edge ? border : inside) += isBackground(x, y) ? 0 : 1;
        }
    EXPECT_EQ(border, 0) << "the model reaches the picture's edge";
    // At 160 x 120 this asks for more than 960 drawn pixels.
    EXPECT_GT(inside, image.width * image.height / 20) << "the model is too small to see";

    // Two markers: the camera is fitted to them, their projection centred in the picture and
    // filling 85% of its shorter side.
    const std::string path = ::testing::TempDir() + "render-refit.hmf";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // LoadHMF reads it.
    std::ofstream(path) << ";; HMF V1.0 TEXT\n(Marker (10 20 30)) (Marker (12 20 30))\n";
    view.LoadHMF(path);
    const LumoCore::ACamera& camera = *view.GetCamera();
    EXPECT_GT(camera.position.z, camera.target.z) << "seen from above";
    EXPECT_LT(camera.position.y, camera.target.y) << "seen from the front";
    EXPECT_GT(camera.position.x, camera.target.x) << "seen from the right";
    const Image markers =
        RenderSegment(view.GetPictureKey(), hoops::render::PictureCamera(camera), 200, 100);
    // The centre of the dots on each half of the picture.
    double sum[2][3] = {};
    for (int y = 0; y < markers.height; ++y)
        for (int x = 0; x < markers.width; ++x) {
            const auto i = static_cast<std::size_t>((y * markers.width + x) * 4);
            if (std::equal(empty.rgba.begin(), empty.rgba.end(),
                           markers.rgba.begin() + static_cast<std::ptrdiff_t>(i)))
                continue;
            double* half = sum[x < markers.width / 2 ? 0 : 1];
            // Adding 0.5 takes the pixel's centre, so that columns 0 to 199 average exactly 100,
            // the middle expected below.
            half[0] += x + 0.5;
            half[1] += y + 0.5;
            half[2] += 1;
        }
    // A half without dots would make the divisions below 0 / 0.
    ASSERT_GT(sum[0][2], 0);
    ASSERT_GT(sum[1][2], 0);
    const double x0 = sum[0][0] / sum[0][2], y0 = sum[0][1] / sum[0][2];
    const double x1 = sum[1][0] / sum[1][2], y1 = sum[1][1] / sum[1][2];
    EXPECT_NEAR((x0 + x1) / 2, 100, 1);
    EXPECT_NEAR((y0 + y1) / 2, 50, 1);
    // The shorter side is 100 pixels, so 85% is 85; the larger of the two spreads is the one that
    // fills it.
    EXPECT_NEAR(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0)), 85, 1.5);
    std::remove(path.c_str());
}

} // namespace
} // namespace hoops::render::test
