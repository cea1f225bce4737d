/*
 * Loads a library and looks up one symbol in it; the handle is not freed, even when the symbol is
 * missing, so a returned address stays valid.
 */
#include <windows.h>

#include <string>

#include "platform/shared_library.h"
#include "platform/windows/wide_text.h"

namespace medora {

void* loadLibrarySymbol(const std::string& path, const char* symbol, std::string& error) {
    // The first flag also searches the library's own folder for its dependencies, and it needs a
    // full path.
    HMODULE library =
        ::LoadLibraryExW(wideFromUtf8(path).c_str(), nullptr,
                         LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!library) {
        error = "the library could not be loaded (error " + std::to_string(::GetLastError()) + ")";
        return nullptr;
    }
    FARPROC address = ::GetProcAddress(library, symbol);
    if (!address) {
        error = std::string("no ") + symbol + " in the library";
        return nullptr;
    }
    return reinterpret_cast<void*>(address);
}

}  // namespace medora
