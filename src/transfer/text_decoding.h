#pragma once
// Turning imported bytes into UTF-8 text: the byte-order marks of UTF-8 and UTF-16, strict
// UTF-8, and the Latin-1 fallback for files saved by older Windows programs.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"  // isValidUtf8
#include "base/utf8.h"

namespace medora {

// A CSV file's bytes as UTF-8 text. FF FE starts UTF-16 little-endian and FE FF UTF-16
// big-endian (an odd last byte is ignored, a lone surrogate becomes U+FFFD); otherwise a
// UTF-8 mark is skipped and the rest is read as strict UTF-8, or as Latin-1 when it is not.
std::string decodeText(std::string_view bytes);

// The bytes after a UTF-8 mark when decodeText would return exactly them (no UTF-16 mark,
// valid UTF-8), so a caller can read them in place; nothing otherwise.
std::optional<std::string_view> textInPlace(std::string_view bytes);

// Length of the longest prefix that is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF); bytes.size() when all of it is.
size_t validUtf8Prefix(std::string_view bytes);

// UTF-8 with every malformed sequence replaced by U+FFFD.
std::string decodeUtf8Lenient(std::string_view bytes);

}  // namespace medora
