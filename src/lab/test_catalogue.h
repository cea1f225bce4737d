#pragma once
// The laboratory's common tests, written once: the sample data takes eleven of them, the
// large-store generator all of them and more.

#include <span>

#include "base/value.h"

namespace medora {

struct CatalogueTest {
    const char* name;
    const char* code;
    const char* category;
    const char* sample;
    const char* unit;
    Value low, high;     // null for a qualitative test; reals where the range is written so (4.0)
    const char* normal;  // the normal result of a qualitative test, else empty
    int price;
};

std::span<const CatalogueTest> testCatalogue();
// The test's record values in the test table's field order.
ValueMap catalogueTestValues(const CatalogueTest& test);

}  // namespace medora
