#pragma once
// The message an import refuses with, or "(accepted)" when it goes through.

#include <functional>
#include <string>

#include "transfer/import_error.h"

namespace medora::testing {

inline std::string refusal(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const ImportError& e) {
        return e.what();
    }
    return "(accepted)";
}

}  // namespace medora::testing
