// lumo-script's own package `lumo`: its Python files in the folder python/lumo beside the bench's
// bin/ folder (in the build tree and installed), and its core built into the bench. A finder
// first on sys.meta_path finds both there whatever sys.path holds (-I, -E, -S, -P, children),
// so that a `lumo` elsewhere on the path never replaces the bench's own.
#pragma once

#include <pybind11/pybind11.h>

#include <filesystem>

namespace LumoScript {

// The folder holding the package folder `lumo` for the program at that path: ../python.
std::filesystem::path LumoPackageParent(const std::filesystem::path& program);

// Makes the core, puts the finder on sys.meta_path and imports the package from `parent`.
// Throws std::runtime_error naming the folder when the package is not there or fails to import.
pybind11::module_ ImportLumoPackage(const std::filesystem::path& parent);

} // namespace LumoScript
