// The floor of a picture: what a minimal EGL + OpenGL 3.3 program does to draw the same
// geometry into the same targets and read it back. The geometry is gathered from the segments
// once, before any timing, and kept in buffers; a picture then clears, draws every triangle
// (one draw call), resolves the samples, draws every line (one call of GL_LINES pairs) and
// marker with one colour per kind, and reads the pixels.
#pragma once

#include <hoops/hc.h>
#include <render/Render.h>

#include <memory>

namespace lumobench {

class PictureFloor {
public:
    // The context made and the programs compiled (the first picture's share of the work).
    PictureFloor(int width, int height);
    ~PictureFloor();
    PictureFloor(const PictureFloor&) = delete;
    PictureFloor& operator=(const PictureFloor&) = delete;

    // The geometry below `segment`, uploaded once into buffers kept for the pictures, and a
    // target of `samples` samples a pixel (1: no multisampling).
    void Load(HC_KEY segment, int samples);
    // One picture of what Load gathered, seen by `camera`.
    hoops::render::Image Draw(const hoops::render::Camera& camera);
    // The samples a pixel of the target the faces are drawn into, as the driver made it.
    int Samples() const;

private:
    void MakeTarget(int samples);

    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace lumobench
