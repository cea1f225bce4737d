/*
 * Converts between JSON text and Value trees, and counts the bytes a value would take as text.
 * Reading goes through the calling thread's simdjson parser; when that fails on a number, the text
 * is rewritten and parsed a second time, and the parsed document is then turned into Values
 * recursively. Writing appends to a string and repairs invalid UTF-8 on the way. The counting
 * functions repeat the writer's choices case by case, so a change to the output format has to be
 * made in both.
 */
#include "base/json.h"

#include <simdjson.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace medora {

namespace {

// Declared ahead because toValue and toMap call each other, one level of recursion for each level
// of nesting in the document.
ValueMap toMap(simdjson::dom::object obj);

Value toValue(simdjson::dom::element e) {
    using T = simdjson::dom::element_type;
    // Each case asks for exactly the type the switch has just established, which is what makes the
    // value_unsafe calls valid.
    switch (e.type()) {
        case T::ARRAY: {
            simdjson::dom::array arr = e.get_array().value_unsafe();
            ValueList list;
            list.reserve(arr.size());
            for (simdjson::dom::element item : arr) list.push_back(toValue(item));
            return Value(std::move(list));
        }
        case T::OBJECT: {
            return Value(toMap(e.get_object().value_unsafe()));
        }
        case T::INT64:
            return Value(e.get_int64().value_unsafe());
        case T::UINT64:
            // simdjson reports an unsigned integer only for values above the int64 maximum, such
            // as 9223372036854775808. These become reals, so digits beyond a double's precision
            // are rounded.
            return Value(static_cast<double>(e.get_uint64().value_unsafe()));
        case T::DOUBLE:
            return Value(e.get_double().value_unsafe());
        case T::STRING:
            return Value(e.get_string().value_unsafe());
        case T::BOOL:
            return Value(e.get_bool().value_unsafe());
        case T::NULL_VALUE:
            return Value();
    }
    return Value();
}

simdjson::dom::parser& threadParser() {
    // Each thread keeps its parser so repeated reads reuse the parser's buffers.
    thread_local simdjson::dom::parser parser;
    // Parsed elements point into this parser's document, and the next parse on the same thread
    // overwrites it. Convert everything needed from one parse before starting another.
    return parser;
}

}  // namespace

void releaseJsonParserBuffers() {
    // Replacing the parser frees its buffers for the calling thread alone; the next read on this
    // thread allocates new ones. It must not run while parsed elements are still being walked.
    threadParser() = simdjson::dom::parser{};
}

namespace {

bool isNumberError(simdjson::error_code error) {
    // NUMBER_ERROR also covers malformed numbers, so the second parse that follows may fail as
    // well.
    return error == simdjson::NUMBER_ERROR || error == simdjson::NUMBER_OUT_OF_RANGE;
}

// JSON allows numbers that neither an int64 nor a double holds. Rather than lose the whole
// text for one of them, an integer beyond int64 is read as a real and a real beyond the
// double range as null. Only called after a parse failed on a number, so the common path
// never copies.
std::string tameNumbers(std::string_view text) {
    std::string out;
    out.reserve(paddedCapacity(text.size() + 64));
    bool inString = false;
    for (size_t i = 0; i < text.size();) {
        char c = text[i];
        if (inString) {
            out += c;
            // The byte after a backslash is copied together with it, so an escaped quote does not
            // end the string. Losing track here would make digits inside texts look like numbers.
            if (c == '\\' && i + 1 < text.size())
                out += text[++i];
            else if (c == '"')
                inString = false;
            ++i;
            continue;
        }
        if (c == '"') inString = true;
        if (c != '-' && (c < '0' || c > '9')) {
            out += c;
            ++i;
            continue;
        }
        // The token runs over digits, signs, points and exponent letters without checking their
        // order; a point or an exponent marks it as a real.
        size_t end = i + 1;
        bool integral = true;
        while (end < text.size()) {
            char d = text[end];
            if (d == '.' || d == 'e' || d == 'E')
                integral = false;
            else if (d != '+' && d != '-' && (d < '0' || d > '9'))
                break;
            ++end;
        }
        std::string_view token = text.substr(i, end - i);
        int64_t whole = 0;
        auto parsed = std::from_chars(token.data(), token.data() + token.size(), whole);
        const bool fits = parsed.ec == std::errc() && parsed.ptr == token.data() + token.size();
        // 18446744073709551616 does not fit an int64, so it goes out as 18446744073709551616.0 and
        // the second parse reads it as a real.
        if (integral && !fits) {
            out.append(token);
            out += ".0";
        } else if (!integral) {
            double real = 0;
            auto r = std::from_chars(token.data(), token.data() + token.size(), real);
            const size_t e = token.find_first_of("eE");
            // Out of range upwards (1e400, or hundreds of digits before the point) or downwards.
            const std::string_view whole = token.substr(0, token.find_first_of(".eE"));
            // from_chars reports the same error for too large and too small, so the direction
            // comes from the text. With an exponent its sign decides: 1e400 is upwards, 1e-400 is
            // not. Without one, a nonzero digit before the point means upwards.
            const bool upwards = e != std::string_view::npos
                                     ? e + 1 < token.size() && token[e + 1] != '-'
                                     : whole.find_first_not_of("-0") != std::string_view::npos;
            // 1e400 becomes null, while 1e-400 becomes 0.0 and -1e-400 becomes -0.0, which keeps
            // the sign.
            if (r.ec == std::errc::result_out_of_range && upwards)
                out += "null";
            else if (r.ec == std::errc::result_out_of_range)
                out += token.front() == '-' ? "-0.0" : "0.0";
            else
                out.append(token);
        } else {
            out.append(token);
        }
        i = end;
    }
    return out;
}

std::optional<Value> parsePadded(const char* data, size_t size, bool reallocIfNeeded) {
    // Passing false for reallocIfNeeded promises that simdjson's padding is readable after the
    // text; passing true lets simdjson make a padded copy. Errors other than number errors end the
    // read at once, without the rewriting pass.
    simdjson::dom::element root;
    simdjson::error_code error = threadParser().parse(data, size, reallocIfNeeded).get(root);
    if (error == simdjson::SUCCESS) return toValue(root);
    if (!isNumberError(error)) return std::nullopt;
    std::string tamed = tameNumbers(std::string_view(data, size));
    if (threadParser().parse(tamed.data(), tamed.size(), false).get(root) != simdjson::SUCCESS)
        return std::nullopt;
    return toValue(root);
}

ValueMap toMap(simdjson::dom::object obj) {
    // The find before each append is what keeps keys unique, as the append itself is the unchecked
    // one. {"a":1,"b":2,"a":3} gives a = 3, then b = 2.
    ValueMap map;
    map.reserve(obj.size());
    for (simdjson::dom::key_value_pair kv : obj) {
        // JSON allows repeated keys; the last one wins, in the first one's place.
        if (Value* existing = map.find(kv.key))
            *existing = toValue(kv.value);
        else
            map.appendUnchecked(Key(kv.key), toValue(kv.value));
    }
    return map;
}

// Every byte that does not begin a well-formed UTF-8 sequence becomes U+FFFD.
std::string replaceInvalidUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 8);
    size_t i = 0;
    while (i < s.size()) {
        auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
        unsigned char c = b(i);
        // C0 and C1 could only begin overlong forms and F5 upwards would pass U+10FFFF, so they
        // get length 0, as does a continuation byte standing where a sequence should begin.
        size_t len = c < 0x80                 ? 1
                     : c >= 0xC2 && c <= 0xDF ? 2
                     : c >= 0xE0 && c <= 0xEF ? 3
                     : c >= 0xF0 && c <= 0xF4 ? 4
                                              : 0;
        bool ok = len > 0 && i + len <= s.size();
        for (size_t k = 1; ok && k < len; ++k) ok = (b(i + k) & 0xC0) == 0x80;
        if (ok && len == 3) {
            unsigned char d = b(i + 1);
            // After E0 a second byte below A0 would be an overlong form; after ED one above 9F
            // would encode a surrogate.
            ok = !(c == 0xE0 && d < 0xA0) && !(c == 0xED && d > 0x9F);
        }
        if (ok && len == 4) {
            unsigned char d = b(i + 1);
            // After F0 a second byte below 90 would be overlong; after F4 one above 8F would lie
            // beyond U+10FFFF.
            ok = !(c == 0xF0 && d < 0x90) && !(c == 0xF4 && d > 0x8F);
        }
        if (!ok) {
            out += "\xEF\xBF\xBD";
            // Only one byte is given up, so valid text right after a broken sequence survives: E2
            // 41 becomes U+FFFD and "A". A cut-off E2 82 becomes two U+FFFD, and each replaced
            // byte grows to three.
            ++i;
            continue;
        }
        out.append(s, i, len);
        i += len;
    }
    return out;
}

// The extra bytes each byte takes when escaped: a quote or backslash one more, a control
// character other than the five with short forms five more (\u00XX).
constexpr auto kEscapeExtra = [] {
    std::array<unsigned char, 256> extra{};
    for (int c = 0; c < 0x20; ++c) extra[c] = 5;
    // This has to come after the loop, because the five control characters with short forms were
    // given 5 there and are lowered to 1 here.
    for (int c : {'\b', '\f', '\n', '\r', '\t', '"', '\\'}) extra[c] = 1;
    return extra;
}();

// Returns whether the text holds bytes outside ASCII.
bool writeEscaped(std::string_view s, std::string& out) {
    static const char* hex = "0123456789abcdef";
    // Most texts need no escape: they go out in one copy.
    const auto* bytes = reinterpret_cast<const unsigned char*>(s.data());
    // The bytes are or-ed together, so the result reaches 0x80 exactly when at least one of them
    // is outside ASCII.
    unsigned char all = 0;
    size_t clean = 0;
    while (clean < s.size() && !kEscapeExtra[bytes[clean]]) all |= bytes[clean++];
    if (clean == s.size()) {
        const size_t at = out.size();
        out.resize(at + s.size() + 2);
        char* to = out.data() + at;
        to[0] = '"';
        if (!s.empty()) std::memcpy(to + 1, s.data(), s.size());
        to[s.size() + 1] = '"';
        return all >= 0x80;
    }
    bool high = all >= 0x80;
    out += '"';
    // Bytes from start up to i are still to be copied. Beginning at 0 lets the prefix scanned
    // above go out with the first run, while the loop itself resumes at the first byte that needs
    // an escape.
    size_t start = 0;
    for (size_t i = clean; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        high |= c >= 0x80;
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(s, start, i - start);
        start = i + 1;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
        }
    }
    out.append(s, start, std::string_view::npos);
    out += '"';
    return high;
}

// The bytes writeEscaped writes for s, and whether s holds bytes outside ASCII.
size_t escapedSize(std::string_view s, bool& high) {
    // Starts from the text's bytes and its two quotes. A three-byte text with one quote in it
    // counts 3 + 2 + 1 = 6. The table must agree with the switch in writeEscaped, or the counts
    // drift from the output.
    size_t size = s.size() + 2;
    unsigned char all = 0;
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        all |= c;
        size += kEscapeExtra[c];
    }
    high = all >= 0x80;
    return size;
}

size_t stringSize(std::string_view s) {
    bool high = false;
    const size_t size = escapedSize(s, high);
    // Follows writeString: the validity check runs only for texts with bytes outside ASCII, and an
    // invalid text is counted in its repaired form.
    if (!high || isValidUtf8(s)) return size;
    return escapedSize(replaceInvalidUtf8(s), high);
}

// Integral reals of up to 15 digits are most of the reals in a store (ages, prices): their
// shortest form is the integer and ".0", written without formatReal's general work.
bool isPlainIntegralReal(double d) {
    // The range test stands before the cast because converting a double outside int64 is
    // undefined; NaN fails it too. Zero is left to formatReal, since the detour through an integer
    // would lose the sign of -0.0.
    return d != 0 && d > -1e15 && d < 1e15 && d == static_cast<double>(static_cast<int64_t>(d));
}

size_t decimalSize(int64_t v) {
    // The longest int64, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
    // room.
    char buf[24];
    return static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf);
}

void writeString(std::string_view s, std::string& out) {
    const size_t mark = out.size();
    // The writer only ever produces valid UTF-8, so whatever it writes reads back.
    if (writeEscaped(s, out) && !isValidUtf8(s)) {
        // Drops the first attempt but keeps what out held before this call.
        out.resize(mark);
        writeEscaped(replaceInvalidUtf8(s), out);
    }
}

}  // namespace

size_t paddedCapacity(size_t size) {
    return size + simdjson::SIMDJSON_PADDING;
}

std::optional<Value> readJson(std::string_view text) {
    // A view tells nothing about the memory after its end, so simdjson is allowed to copy the
    // text.
    return parsePadded(text.data(), text.size(), true);
}

std::optional<Value> readJson(const std::string& text) {
    // Spare capacity counts as padding here, though it lies beyond the text's size; a string
    // reserved through paddedCapacity avoids the copy.
    bool padded = text.capacity() >= paddedCapacity(text.size());
    return parsePadded(text.data(), text.size(), !padded);
}

bool readJsonRecordArray(const std::string& text, std::string_view idKey,
                         const std::function<void(size_t)>& onCount,
                         const std::function<ValueMap&(size_t members)>& begin,
                         const std::function<void(Value&& id)>& end) {
    bool padded = text.capacity() >= paddedCapacity(text.size());
    simdjson::dom::element root;
    simdjson::error_code error = threadParser().parse(text.data(), text.size(), !padded).get(root);
    std::string tamed;
    if (error != simdjson::SUCCESS && isNumberError(error)) {
        tamed = tameNumbers(text);
        error = threadParser().parse(tamed.data(), tamed.size(), false).get(root);
    }
    // Both checks come before the first callback, so a refused text leaves the caller's maps
    // untouched.
    if (error != simdjson::SUCCESS) return false;
    if (!root.is_array()) return false;
    simdjson::dom::array items = root.get_array().value_unsafe();
    // The count includes elements skipped below, so it is an upper bound on the begin/end pairs:
    // [1,{}] reports 2 and yields one pair. The callbacks must not read other JSON on this thread,
    // because that would overwrite the document being walked.
    onCount(items.size());
    for (simdjson::dom::element item : items) {
        if (!item.is_object()) continue;
        simdjson::dom::object obj = item.get_object().value_unsafe();
        Value id;
        // The size passed counts the id member and repeated keys too, so the map may end up with
        // fewer members. The reference has to stay valid until the object's members have been
        // read.
        ValueMap& members = begin(obj.size());
        for (simdjson::dom::key_value_pair kv : obj) {
            if (kv.key == idKey) {
                // Assigning here lets the last of several id members win, as with other repeated
                // keys.
                id = toValue(kv.value);
            } else if (Value* existing = members.find(kv.key)) {
                *existing = toValue(kv.value);
            } else {
                members.appendUnchecked(Key(kv.key), toValue(kv.value));
            }
        }
        end(std::move(id));
    }
    return true;
}

void writeJson(const Value& value, std::string& out) {
    switch (value.kind()) {
        case Value::Kind::Null:
            out += "null";
            return;
        case Value::Kind::Bool:
            out += value.asBool() ? "true" : "false";
            return;
        case Value::Kind::Int: {
            char buf[24];
            auto r = std::to_chars(buf, buf + sizeof buf, value.asInt());
            out.append(buf, r.ptr);
            return;
        }
        case Value::Kind::Real: {
            const double d = value.asReal();
            // 900.0 is written as "900" and ".0"; the point makes it read back as a real rather
            // than an integer.
            if (isPlainIntegralReal(d)) {
                char buf[24];
                auto r = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(d));
                out.append(buf, r.ptr);
                out += ".0";
                return;
            }
            // JSON has no NaN or infinity; such a value is stored as nothing.
            out += std::isfinite(d) ? formatReal(d) : "null";
            return;
        }
        case Value::Kind::Text:
            writeString(value.asText(), out);
            return;
        case Value::Kind::List: {
            out += '[';
            bool first = true;
            for (const Value& item : value.asList()) {
                if (!first) out += ',';
                first = false;
                writeJson(item, out);
            }
            out += ']';
            return;
        }
        case Value::Kind::Map: {
            out += '{';
            bool first = true;
            for (const auto& [key, item] : value.asMap()) {
                if (!first) out += ',';
                first = false;
                writeString(key, out);
                out += ':';
                writeJson(item, out);
            }
            out += '}';
            return;
        }
    }
}

size_t jsonSize(const Value& value) {
    // Each case must count exactly what the same case in writeJson appends, including "null" for
    // NaN and infinity, which counts 4.
    switch (value.kind()) {
        case Value::Kind::Null:
            return 4;
        case Value::Kind::Bool:
            return value.asBool() ? 4 : 5;
        case Value::Kind::Int:
            return decimalSize(value.asInt());
        case Value::Kind::Real: {
            const double d = value.asReal();
            if (isPlainIntegralReal(d)) return decimalSize(static_cast<int64_t>(d)) + 2;
            return std::isfinite(d) ? formatReal(d).size() : 4;
        }
        case Value::Kind::Text:
            return stringSize(value.asText());
        case Value::Kind::List: {
            const ValueList& list = value.asList();
            // Two brackets and one comma fewer than there are items; the empty case is split off
            // because size() - 1 would wrap around. [1,2,3] counts 2 + 2 + 3 = 7.
            size_t size = 2 + (list.empty() ? 0 : list.size() - 1);
            for (const Value& item : list) size += jsonSize(item);
            return size;
        }
        case Value::Kind::Map:
            return jsonMembersSize(value.asMap()) + 2;
    }
    return 0;
}

size_t jsonTextSize(std::string_view text) {
    return stringSize(text);
}

size_t jsonMembersSize(const ValueMap& map, std::string_view skip) {
    size_t size = 0, members = 0;
    for (const auto& [key, item] : map) {
        // An empty skip leaves nothing out, so a member whose key is empty cannot be skipped.
        if (!skip.empty() && key == skip) continue;
        ++members;
        size += stringSize(key) + 1 + jsonSize(item);
    }
    // Commas are counted from the members kept, not from the map's size: {"id":7,"a":1} without
    // "id" gives 3 + 1 + 1 = 5 bytes and no comma. The braces are added by jsonSize.
    return size + (members == 0 ? 0 : members - 1);
}

void writeJsonText(std::string_view text, std::string& out) {
    writeString(text, out);
}

std::string writeJson(const Value& value) {
    std::string out;
    writeJson(value, out);
    return out;
}

bool isValidUtf8(std::string_view bytes) {
    return simdjson::validate_utf8(bytes.data(), bytes.size());
}

}  // namespace medora
