#pragma once
// Libraries a program loads at run time, only when a command needs them (the command line's
// PDF renderer), so that its other commands start without them. A loaded library stays for
// the rest of the run: what it started (a Qt application) must not lose its code.

#include <string>

namespace medora {

// The address of `symbol` in the library at `path`, loading it first; nullptr with the
// system's reason in `error` when the library or the symbol cannot be found.
void* loadLibrarySymbol(const std::string& path, const char* symbol, std::string& error);

}  // namespace medora
