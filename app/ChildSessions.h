// What a bench hands down to the benches started through sys.executable (multiprocessing's
// workers, subprocess children): its plug-ins and the kind of its active view. They travel in
// the environment, since Python's modules make the child's command line.
#pragma once

#include "BenchOptions.h"

#include <optional>
#include <string>
#include <vector>

namespace LumoScript {

inline constexpr const char* kPluginsVariable = "LUMO_SCRIPT_PLUGINS";
inline constexpr const char* kViewVariable = "LUMO_SCRIPT_VIEW";

struct InheritedSession {
    std::vector<std::string> plugins; // empty: none handed down
    std::optional<ViewKind> view;
};

// What the parent bench handed down; throws UsageError naming the variable when it cannot be
// read.
InheritedSession ReadInheritedSession();

// Sets the variables for the children; plug-in paths are made absolute, so a child started in
// another folder loads the same files.
void HandDownSession(const std::vector<std::string>& plugins, ViewKind view);

// The variable's text for a list of paths: separated by ':', with '%' and ':' in a path
// written as %25 and %3A, so any path survives. Decoding throws UsageError on a bad escape.
std::string EncodePathList(const std::vector<std::string>& paths);
std::vector<std::string> DecodePathList(const std::string& text);

} // namespace LumoScript
