// Opening plug-in libraries: the one part of the plug-in manager that differs between Linux
// (LibraryLoaderPosix.cpp) and Windows (LibraryLoaderWindows.cpp).
#pragma once

#include <string>

namespace LumoCore::Platform {

// Opens the library file at path (UTF-8), resolving all its symbols now; the library stays open
// for the life of the process. Returns nullptr and sets reason (the system's message) when the
// system cannot open it.
void* OpenLibrary(const std::string& path, std::string& reason);

// The address of the entry point named name that the opened library itself defines (not one that
// a library it depends on happens to export), or nullptr.
void* FindOwnEntryPoint(void* library, const char* name);

} // namespace LumoCore::Platform
