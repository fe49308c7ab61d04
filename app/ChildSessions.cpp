/*
 * Carries a bench's plug-in paths and view kind to its child processes as text. HandDownSession
 * writes both variables in the parent, and ReadInheritedSession parses them in the child, with the
 * path list encoded and decoded in between. An empty list encodes to empty text, which the reader
 * takes as nothing handed down.
 */
#include "ChildSessions.h"

#include <cstdlib>
#include <filesystem>

namespace LumoScript {

std::string EncodePathList(const std::vector<std::string>& paths) {
    std::string text;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (i > 0) {
            text += ':';
        }
        for (const char c : paths[i]) {
            // The escape sign is escaped too: a path holding the characters %3A becomes %253A and
            // does not decode to a colon.
            if (c == '%') {
                text += "%25";
            } else if (c == ':') {
                text += "%3A";
            } else {
                text += c;
            }
        }
    }
    return text;
}

std::vector<std::string> DecodePathList(const std::string& text) {
    // Starts with one open path, so "a::b" gives three paths, the middle one empty.
    std::vector<std::string> paths(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ':') {
            paths.emplace_back();
        } else if (text[i] != '%') {
            paths.back() += text[i];
        } else if (text.compare(i, 3, "%25") == 0) {
            paths.back() += '%';
            // The loop's own step passes the escape's third character.
            i += 2;
        } else if (text.compare(i, 3, "%3A") == 0) {
            paths.back() += ':';
            i += 2;
        } else {
            // A cut-off "%2" at the end matches neither escape and lands here.
            throw UsageError(std::string(kPluginsVariable) + ": bad escape at position " +
                             std::to_string(i) + " (only %25 and %3A are used)");
        }
    }
    return paths;
}

InheritedSession ReadInheritedSession() {
    InheritedSession inherited;
    const char* plugins = std::getenv(kPluginsVariable);
    if (plugins != nullptr && plugins[0] != '\0') {
        inherited.plugins = DecodePathList(plugins);
        for (std::size_t i = 0; i < inherited.plugins.size(); ++i) {
            // A trailing separator is caught here: "a:" fails as path 2 of 2.
            if (inherited.plugins[i].empty()) {
                throw UsageError(std::string(kPluginsVariable) + ": path " + std::to_string(i + 1) +
                                 " of " + std::to_string(inherited.plugins.size()) +
                                 " is empty (paths are separated by ':', written %3A within one)");
            }
        }
    }
    const char* view = std::getenv(kViewVariable);
    if (view != nullptr && view[0] != '\0') {
        inherited.view = ParseViewKind(view);
        if (!inherited.view) {
            throw UsageError(std::string(kViewVariable) + ": unknown kind '" + view +
                             "' (expected hoops, plain or none)");
        }
    }
    return inherited;
}

void HandDownSession(const std::vector<std::string>& plugins, ViewKind view) {
    std::vector<std::string> absolute;
    for (const std::string& path : plugins) {
        // Relative paths resolve against the folder current at this call; normalising works on the
        // text alone, without following symbolic links.
        absolute.push_back(std::filesystem::absolute(path).lexically_normal().string());
    }
    ::setenv(kPluginsVariable, EncodePathList(absolute).c_str(), 1);
    ::setenv(kViewVariable, ViewKindName(view), 1);
}

} // namespace LumoScript
