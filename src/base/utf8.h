#pragma once
// UTF-8 encoding of one code point, shared by the text decoders and case mapping.

#include <string>

namespace medora {

void appendUtf8(std::string& out, char32_t codePoint);

}  // namespace medora
