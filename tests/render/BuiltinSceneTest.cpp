// The built-in scene through the HOOPS view's fitted camera, against a committed picture: any
// change in what is drawn shows. Set LUMO_UPDATE_RENDER_REFERENCE=1 to write the picture anew
// after a change that is meant.
#include <hoops/HoopsSystem.h>
#include <orbviz/View3DHoops.h>
#include <render/PictureCamera.h>
#include <render/Render.h>

#include <gtest/gtest.h>

#include <png.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace hoops::render::test {
namespace {

Image readPng(const std::string& path) {
    png_image header{};
    header.version = PNG_IMAGE_VERSION;
    Image image;
    if (!png_image_begin_read_from_file(&header, path.c_str()))
        return image;
    header.format = PNG_FORMAT_RGBA;
    image.width = static_cast<int>(header.width);
    image.height = static_cast<int>(header.height);
    image.rgba.resize(PNG_IMAGE_SIZE(header));
    if (!png_image_finish_read(&header, nullptr, image.rgba.data(), 0, nullptr))
        image = Image{};
    png_image_free(&header);
    return image;
}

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
    if (std::getenv("LUMO_UPDATE_RENDER_REFERENCE")) {
        std::ofstream(LUMO_RENDER_REFERENCE, std::ios::binary) << EncodePng(image);
        GTEST_SKIP() << "wrote " << LUMO_RENDER_REFERENCE;
    }
    const Image reference = readPng(LUMO_RENDER_REFERENCE);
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
    EXPECT_LT(static_cast<double>(total) / static_cast<double>(image.rgba.size()), 1.0);
    EXPECT_LT(far, 60);
}

TEST_F(BuiltinScene, TheFittedCameraShowsTheWholeModelAndALoadedSceneRefitsIt) {
    Lumo::HOOPS::View3DHoops view;
    view.LoadBuiltinScene();
    const Image image = RenderSegment(view.GetPictureKey(),
                                      hoops::render::PictureCamera(*view.GetCamera()), 160, 120);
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
    EXPECT_GT(inside, image.width * image.height / 20) << "the model is too small to see";

    const std::string path = ::testing::TempDir() + "render-refit.hmf";
    std::ofstream(path) << ";; HMF V1.0 TEXT\n(Marker (10 20 30)) (Marker (12 20 30))\n";
    view.LoadHMF(path);
    const LumoCore::ACamera& camera = *view.GetCamera();
    EXPECT_DOUBLE_EQ(camera.target.x, 11);
    EXPECT_DOUBLE_EQ(camera.target.y, 20);
    EXPECT_DOUBLE_EQ(camera.target.z, 30);
    EXPECT_GT(camera.position.z, camera.target.z) << "seen from above";
    EXPECT_LT(camera.position.y, camera.target.y) << "seen from the front";
    EXPECT_GT(camera.position.x, camera.target.x) << "seen from the right";
    std::remove(path.c_str());
}

} // namespace
} // namespace hoops::render::test
