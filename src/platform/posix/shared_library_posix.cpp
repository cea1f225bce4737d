#include <dlfcn.h>

#include "platform/shared_library.h"

namespace medora {

void* loadLibrarySymbol(const std::string& path, const char* symbol, std::string& error) {
    // RTLD_LOCAL: the library's own copies of the engine's code stay out of the program's way.
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = ::dlerror();
        error = reason ? reason : "the library could not be loaded";
        return nullptr;
    }
    ::dlerror();
    void* address = ::dlsym(library, symbol);
    if (!address) {
        const char* reason = ::dlerror();
        error = reason ? reason : std::string("no ") + symbol + " in the library";
    }
    return address;
}

}  // namespace medora
