/*
 * Keeps one RenderingApplication alive while all the tests of the program run.
 */
#include <gtest/gtest.h>

#include "documents/pdf/rendering_application.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    medora::RenderingApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
