# Writes LIBRARY.sha256 beside the application library: its size in bytes and its SHA-256 in
# hex. The host compares both before it maps the library, so a truncated or foreign file ends
# the program with one line instead of a crash inside the loader.
#   cmake -DLIBRARY=path/to/libmedora-app.so -P library_digest.cmake
file(SIZE "${LIBRARY}" size)
file(SHA256 "${LIBRARY}" digest)
file(WRITE "${LIBRARY}.sha256" "${size} ${digest}\n")
