/*
 * Opens libraries with the dynamic loader and hands out only entry points the library itself
 * defines, by comparing the loader's record of the library with that of the symbol's owner.
 */
#include "LibraryLoader.h"

#include <dlfcn.h>
#include <link.h>

namespace LumoCore::Platform {

void* OpenLibrary(const std::string& path, std::string& reason) {
    // A name without a slash would make the loader search the library path instead.
    const std::string openName = path.find('/') == std::string::npos ? "./" + path : path;
    void* handle = dlopen(openName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        reason = why != nullptr ? why : "the library cannot be opened";
    }
    return handle;
}

void* FindOwnEntryPoint(void* library, const char* name) {
    dlerror();
    void* symbol = dlsym(library, name);
    if (symbol == nullptr) {
        return nullptr;
    }
    link_map* self = nullptr;
    if (dlinfo(library, RTLD_DI_LINKMAP, &self) != 0) {
        return nullptr;
    }
    Dl_info info{};
    link_map* owner = nullptr;
    // dlsym also searches the libraries this one depends on, so a symbol found there has another
    // link_map as owner and is refused.
    if (dladdr1(symbol, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) == 0 ||
        owner != self) {
        return nullptr;
    }
    return symbol;
}

} // namespace LumoCore::Platform
