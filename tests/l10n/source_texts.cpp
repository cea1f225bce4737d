/*
 * Finds translatable texts in C++ source without a full parser. A small tokenizer drops comments,
 * decodes string literals and reduces the rest to identifiers and single characters; a scan over
 * the tokens then looks for a known name, an opening bracket and one or more literals. The tree
 * scan applies this to each source file and merges the sets. A line reader for the list of texts
 * and a placeholder finder complete the helpers.
 */
#include "source_texts.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "base/utf8.h"

namespace medora::testing {

namespace {

// Numbers are kept as the Punct "0" and character literals as "'", since only their position
// between other tokens matters.
struct Token {
    enum Kind { Identifier, String, Punct } kind;
    std::string text;  // identifier, decoded string, or the punctuation character
};

// The cast matters: UTF-8 bytes are negative where char is signed, and isalpha is undefined for
// negative values other than EOF.
bool isIdentStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool isIdentChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Reads a quoted literal starting at s[i] == quote; returns its decoded text and moves i past it.
std::string readQuoted(std::string_view s, size_t& i, char quote) {
    std::string out;
    ++i;
    while (i < s.size() && s[i] != quote) {
        char c = s[i++];
        if (c != '\\' || i >= s.size()) {
            out += c;
            continue;
        }
        char e = s[i++];
        switch (e) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case '0':
                out += '\0';
                break;
            case 'u':
            case 'U': {
                size_t digits = e == 'u' ? 4 : 8;
                char32_t cp = static_cast<char32_t>(
                    std::stoul(std::string(s.substr(i, digits)), nullptr, 16));
                i += digits;
                appendUtf8(out, cp);
                break;
            }
            case 'x': {
                size_t start = i;
                while (i < s.size() && std::isxdigit(static_cast<unsigned char>(s[i]))) ++i;
                out += static_cast<char>(
                    std::stoul(std::string(s.substr(start, i - start)), nullptr, 16));
                break;
            }
            default:
                out += e;
                break;  // \\ \" \' \?
        }
    }
    // Steps over the closing quote. If the text ended first, i is now one past the size, which the
    // i < s.size() tests still treat as the end.
    ++i;
    return out;
}

std::vector<Token> tokenize(std::string_view s) {
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (s.substr(i, 2) == "//") {
            i = s.find('\n', i);
            if (i == std::string_view::npos) i = s.size();
        } else if (s.substr(i, 2) == "/*") {
            i = s.find("*/", i + 2);
            i = i == std::string_view::npos ? s.size() : i + 2;
        } else if (c == '"') {
            tokens.push_back({Token::String, readQuoted(s, i, '"')});
        } else if (c == '\'') {
            // A digit separator (15'728'640) belongs to the number before it.
            if (i > 0 && std::isxdigit(static_cast<unsigned char>(s[i - 1]))) {
                ++i;
            } else {
                // The content is thrown away; reading it keeps a character literal such as '"'
                // from opening a string.
                readQuoted(s, i, '\'');
                tokens.push_back({Token::Punct, "'"});
            }
        } else if (isIdentStart(c)) {
            size_t start = i;
            while (i < s.size() && isIdentChar(s[i])) ++i;
            std::string word(s.substr(start, i - start));
            if (i < s.size() && s[i] == '"' && !word.empty() && word.back() == 'R') {
                // Raw string: R"delim( ... )delim"
                size_t open = s.find('(', i);
                // i is at the quote, so the delimiter lies between i + 1 and the bracket: R"cpp(
                // gives the closing mark )cpp". The text between is taken undecoded, as escapes
                // mean nothing in a raw string.
                std::string close = ")" + std::string(s.substr(i + 1, open - i - 1)) + "\"";
                size_t end = s.find(close, open);
                tokens.push_back({Token::String, std::string(s.substr(open + 1, end - open - 1))});
                i = end + close.size();
            } else if (i < s.size() && s[i] == '"' &&
                       (word == "u8" || word == "L" || word == "u" || word == "U")) {
                tokens.push_back({Token::String, readQuoted(s, i, '"')});
            } else {
                tokens.push_back({Token::Identifier, std::move(word)});
            }
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            while (i < s.size() && (isIdentChar(s[i]) || s[i] == '.')) ++i;
            tokens.push_back({Token::Punct, "0"});
        } else {
            tokens.push_back({Token::Punct, std::string(1, c)});
            ++i;
        }
    }
    return tokens;
}

// Binary mode keeps the bytes as stored, including carriage returns. A file that cannot be opened
// gives an empty string, not an error.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

std::set<std::string> textsAtCallSites(std::string_view source) {
    static const std::set<std::string> kCalls{"translate", "translatable", "UserError", "SyncError",
                                              "ImportError"};
    std::set<std::string> out;
    std::vector<Token> tokens = tokenize(source);
    // Written as k + 2 < size because size() - 2 would wrap round for fewer than two tokens.
    for (size_t k = 0; k + 2 < tokens.size(); ++k) {
        if (tokens[k].kind != Token::Identifier || !kCalls.count(tokens[k].text)) continue;
        if (tokens[k + 1].kind != Token::Punct || tokens[k + 1].text != "(") continue;
        // Adjacent literals are joined as C++ itself joins them: "Two " "lines" followed by a
        // closing bracket gives "Two lines". Without a literal right after the opening bracket, as
        // in translate(label), j stays at k + 2 and the call is skipped.
        std::string text;
        size_t j = k + 2;
        while (j < tokens.size() && tokens[j].kind == Token::String) text += tokens[j++].text;
        if (j == k + 2 || j >= tokens.size()) continue;
        // A literal followed by "+" is only the start of a text built at run time.
        if (tokens[j].kind == Token::Punct && (tokens[j].text == ")" || tokens[j].text == ","))
            out.insert(text);
    }
    return out;
}

std::set<std::string> textsInSourceTree(const std::string& folder) {
    std::set<std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const auto ext = entry.path().extension();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        out.merge(textsAtCallSites(readFile(entry.path().string())));
    }
    return out;
}

std::set<std::string> textsInList(const std::string& path) {
    std::set<std::string> out;
    std::istringstream lines(readFile(path));
    for (std::string line; std::getline(lines, line);) {
        // A carriage return left at the end would make the text differ from the one in the source.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        out.insert(line);
    }
    return out;
}

std::set<std::string> placeholdersOf(std::string_view text) {
    std::set<std::string> out;
    // Each search resumes one character after the last opening brace. In "{a{b}" the first try
    // yields "a{b" and is dropped for its inner brace, the second yields b.
    for (size_t open = text.find('{'); open != std::string_view::npos;
         open = text.find('{', open + 1)) {
        size_t close = text.find('}', open + 1);
        if (close == std::string_view::npos) break;
        std::string_view name = text.substr(open + 1, close - open - 1);
        if (!name.empty() && name.find('{') == std::string_view::npos)
            out.insert(std::string(name));
    }
    return out;
}

}  // namespace medora::testing
