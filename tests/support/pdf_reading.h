#pragma once
// Reads a rendered PDF back with poppler's command-line tools: the text of each page as
// `pdftotext -layout` lays it out, the document information, the embedded fonts, and PNGs of
// the pages for a person to look at.

#include <map>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace medora::testing {

class PdfFile {
public:
    explicit PdfFile(const std::string& bytes);

    std::vector<std::string> pages() const;           // text per page
    std::string text() const;                         // all pages
    std::map<std::string, std::string> info() const;  // pdfinfo's "Key: value" lines
    // Base font name (subset prefix removed) → whether it is embedded.
    std::map<std::string, bool> fonts() const;
    // Writes <dir>/<name>-<page>.png at 60 dots per inch.
    void writePngs(const std::string& dir, const std::string& name) const;

private:
    TempDir dir_;
    std::string path_;
};

// The output of a shell command.
std::string commandOutput(const std::string& command);

// The lines of a text that contain `needle`.
std::vector<std::string> linesWith(const std::string& text, const std::string& needle);

}  // namespace medora::testing
