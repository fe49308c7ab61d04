#include "System.h"

#include "Changes.h"
#include "OptionRules.h"
#include "Refusal.h"
#include "TextForms.h"

#include <hoops/HoopsSystem.h>

#include <memory>

namespace hoops::detail {

namespace {

std::unique_ptr<System>& Instance() {
    static std::unique_ptr<System> system;
    return system;
}

} // namespace

// Runs while the instance pointer is still null on first use, so nothing called from here may call
// TheSystem(): it would start constructing another system.
System::System() {
    MergeOptions(OptionKind::System, systemOptions,
                 ParseChecked(OptionKind::System, "fatal errors, errors, warnings"));
}

System& TheSystem() {
    std::unique_ptr<System>& system = Instance();
    if (!system) {
        system = std::make_unique<System>();
    }
    return *system;
}

void ResetSystem() {
    auto fresh = std::make_unique<System>();
    // The old system is destroyed after the new one is in place, so that a hook released
    // here sees a consistent system.
    std::unique_ptr<System> old = std::move(Instance());
    Instance() = std::move(fresh);
    SceneChanged();
}

HC_KEY OpenSegmentOrRefuse() {
    const System& system = TheSystem();
    if (system.open.empty()) {
        throw Refusal("no segment is open");
    }
    return system.open.back();
}

HC_KEY ResolveSegment(const std::string& name, bool create) {
    System& system = TheSystem();
    Scene& scene = system.scene;
    if (name.empty()) {
        throw Refusal("the segment name is empty");
    }
    HC_KEY at = system.open.empty() ? scene.Root() : system.open.back();
    std::size_t pos = 0;
    if (name.front() == '/') {
        at = scene.Root();
        // Skips the leading slash, which would otherwise yield an empty first part and be refused.
        pos = 1;
        if (name.size() == 1) {
            return at;
        }
    }
    std::vector<std::string> parts;
    // "a/b" gives the parts a and b; "a//b" and "a/" each give an empty part and are refused.
    for (;;) {
        const std::size_t slash = name.find('/', pos);
        parts.push_back(
            name.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos));
        if (parts.back().empty()) {
            throw Refusal("the segment name " + ShortLiteral(name) + " has an empty part");
        }
        if (slash == std::string::npos) {
            break;
        }
        pos = slash + 1;
    }
    // Walk what exists, then check the rest before making anything, so that a refused name
    // creates nothing.
    std::size_t i = 0;
    // Stops at the first part that does not exist, leaving `at` on the deepest existing segment
    // and `i` on that part; the steps below continue from both.
    for (; i < parts.size(); ++i) {
        if (parts[i] == ".") {
            continue;
        }
        const std::optional<HC_KEY> child = scene.Subsegment(at, parts[i]);
        if (!child) {
            break;
        }
        at = *child;
    }
    if (i == parts.size()) {
        return at;
    }
    if (!create) {
        throw Refusal("no segment " + ShortLiteral(name) + " exists");
    }
    // A "." adds no level. For "a/./b/c" with only a present, the walk stops at b and two levels
    // are missing.
    int missing = 0;
    for (std::size_t j = i; j < parts.size(); ++j) {
        missing += parts[j] == "." ? 0 : 1;
    }
    if (scene.Segment(at).depth + missing > kMaxSegmentDepth) {
        throw Refusal("segments cannot nest deeper than " + std::to_string(kMaxSegmentDepth) +
                      " levels");
    }
    for (; i < parts.size(); ++i) {
        if (parts[i] != ".") {
            at = scene.AddSegment(at, parts[i]);
        }
    }
    return at;
}

} // namespace hoops::detail

namespace hoops {

// Beside the system's storage rather than with the other queries, so that it reads the system
// without a call: every command call from Python reads it. A system not made yet has no
// segment open.
int OpenDepth() {
    const std::unique_ptr<detail::System>& system = detail::Instance();
    return system ? static_cast<int>(system->open.size()) : 0;
}

} // namespace hoops
