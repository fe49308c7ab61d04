// The bench's pictures of the HOOPS view: lumo.snapshot, lumo.camera and lumo.set_camera, and
// the --snapshot, --size and --png-compression options.
#pragma once

#include "PictureOptions.h"

#include <orbviz/View3DHoops.h>

#include <pybind11/pybind11.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace LumoScript {

// Renders the view's picture through its camera and writes it as PNG, replacing the file only
// by the rules of a metafile save (hoops::WriteFileReplacing). Throws std::invalid_argument for
// a bad size, hoops::render::RenderUnavailable when there is no graphics device, and
// std::runtime_error naming the path and the reason when the file cannot be written.
// `compression` is the PNG's level (hoops::render::EncodePng).
void WriteSnapshot(Lumo::HOOPS::View3DHoops& view, const std::string& path, int width, int height,
                   int compression);

// Writes the --snapshot picture once the script has ended; a failure is printed and turns an
// exit status of 0 into 1.
int WriteSnapshotAtEnd(const PictureOptions& options, Lumo::HOOPS::View3DHoops& view, int status);

// Starts the renderer's warm-up (hoops::render::StartWarmUp). Where a console may follow (the
// interpreter must then run) on a terminal, Python's readline module is imported first: the
// graphics driver brings libedit, whose functions have readline's names, and a readline module
// loaded after it would call into both libraries.
void StartPictureWarmUp(bool consoleMayFollow);

// Ends the warm-up (hoops::render::StopWarmUp) before the process changes its environment: the
// driver reads the environment on the warm-up's thread, and glibc's getenv is not safe against
// a setenv on another. Needed where the warm-up was asked for beside the C library's own
// functions (python3 importing lumo); lumo-script's take the environment under a lock.
void StopPictureWarmUp();

// Adds snapshot, camera and set_camera to the lumo module.
void DefinePictureFunctions(pybind11::module_& lumo);

} // namespace LumoScript
