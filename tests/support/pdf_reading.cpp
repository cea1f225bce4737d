/*
 * Saves the PDF bytes in a temporary folder and runs a command-line tool on that file for each
 * question, then parses what the tool prints. Nothing is cached, so every call starts the tool
 * again.
 */
#include "pdf_reading.h"

#include <cstdio>
#include <filesystem>
#include <sstream>

namespace medora::testing {

// Only standard output is collected and the exit status is dropped, so a command that cannot run
// gives an empty string.
std::string commandOutput(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[65536];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
    return out;
}

std::vector<std::string> linesWith(const std::string& text, const std::string& needle) {
    std::vector<std::string> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.find(needle) != std::string::npos) out.push_back(line);
    return out;
}

// The path is built from dir_, which works because dir_ is declared before path_ and so is
// constructed first.
PdfFile::PdfFile(const std::string& bytes) : path_(dir_.file("document.pdf")) {
    dir_.write("document.pdf", bytes);
}

std::string PdfFile::text() const {
    return commandOutput("pdftotext -layout -enc UTF-8 '" + path_ + "' -");
}

std::vector<std::string> PdfFile::pages() const {
    std::vector<std::string> out;
    std::istringstream all(text());
    for (std::string page; std::getline(all, page, '\f');) out.push_back(page);
    return out;  // pdftotext ends every page with a form feed
}

std::map<std::string, std::string> PdfFile::info() const {
    std::map<std::string, std::string> out;
    std::istringstream lines(commandOutput("pdfinfo -enc UTF-8 '" + path_ + "'"));
    for (std::string line; std::getline(lines, line);) {
        // Splits at the first colon, so a value such as "10:20:30" stays whole. Lines without a
        // colon are skipped, and a key with nothing after it maps to an empty string.
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const size_t value = line.find_first_not_of(' ', colon + 1);
        out[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
    }
    return out;
}

std::map<std::string, bool> PdfFile::fonts() const {
    std::map<std::string, bool> out;
    std::istringstream lines(commandOutput("pdffonts '" + path_ + "'"));
    std::string line;
    std::getline(lines, line);  // the heading
    std::getline(lines, line);  // its underline
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name, word;
        fields >> name;
        // A subset prefix is six letters and a plus sign: "ABCDEF+Sans" becomes "Sans".
        if (name.size() > 7 && name[6] == '+') name = name.substr(7);
        // Counted from the end because the type can be several words, as in "CID TrueType". The
        // object ID is two words, so a line ending in "yes yes no 12 0" has "emb" at the first of
        // these five.
        std::vector<std::string> rest;
        while (fields >> word) rest.push_back(word);
        // ... type encoding emb sub uni object ID: "emb" is the fifth from the end.
        out[name] = rest.size() >= 5 && rest[rest.size() - 5] == "yes";
    }
    return out;
}

void PdfFile::writePngs(const std::string& dir, const std::string& name) const {
    std::filesystem::create_directories(dir);
    commandOutput("pdftoppm -png -r 60 '" + path_ + "' '" + dir + "/" + name + "'");
}

}  // namespace medora::testing
