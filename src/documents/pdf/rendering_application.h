#pragma once
// Fonts and the PDF writer need a QGuiApplication. Programs that render documents without a
// window of their own (the command line, tests, benchmarks) hold one of these in main(): it
// creates the application when none exists, on the offscreen platform when there is no
// display, with only Qt's errors on stderr, and leaves an existing one alone.
//
//   int main(int argc, char** argv) {
//       medora::RenderingApplication app(argc, argv);
//       ...
//   }

#include <memory>

class QGuiApplication;

namespace medora {

class RenderingApplication {
public:
    // `argc` and `argv` must outlive this object, as Qt keeps them.
    RenderingApplication(int& argc, char** argv);
    ~RenderingApplication();
    RenderingApplication(const RenderingApplication&) = delete;
    RenderingApplication& operator=(const RenderingApplication&) = delete;

private:
    std::unique_ptr<QGuiApplication> app_;
};

}  // namespace medora
