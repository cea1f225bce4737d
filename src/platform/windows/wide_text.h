/*
 * Converts in two calls each way: the first asks for the length, the second fills a string of
 * exactly that length. Ill-formed input becomes replacement characters instead of an error.
 */
#pragma once
// UTF-8 ⇄ UTF-16 for the Windows API's wide functions.

#include <windows.h>

#include <string>
#include <string_view>

namespace medora {

inline std::wstring wideFromUtf8(std::string_view text) {
    // The API treats a length of 0 as an error, so empty text returns early.
    if (text.empty()) return {};
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

inline std::string utf8FromWide(std::wstring_view text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

}  // namespace medora
