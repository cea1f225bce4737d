#pragma once
// JSON in the storage layout: compact, members in insertion order, non-ASCII as itself,
// integers without a point and reals as the shortest round-trip decimal (900.0).

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/value.h"

namespace medora {

// Parses one JSON text; nothing when it is not valid JSON (or not valid UTF-8).
std::optional<Value> readJson(std::string_view text);
// Same, without copying when text's buffer has simdjson's padding as spare capacity
// (see paddedCapacity).
std::optional<Value> readJson(const std::string& text);

// The capacity a string should reserve for a text of `size` bytes so readJson reads it in place.
size_t paddedCapacity(size_t size);

// Each thread reads through one parser whose buffers grow to the largest text it has read; this
// gives them back (after a load, which reads the largest texts once).
void releaseJsonParserBuffers();

// Reads a stored table, a JSON array of objects, element by element without building the whole
// tree, into maps the caller provides: onCount gets the number of elements first; for each
// object, begin gets its member count and returns the map to fill with the members other than
// `idKey`, then end gets the `idKey` member (null when missing). Other elements are skipped.
// False, and no call at all, when the text is not valid JSON or not an array.
bool readJsonRecordArray(const std::string& text, std::string_view idKey,
                         const std::function<void(size_t)>& onCount,
                         const std::function<ValueMap&(size_t members)>& begin,
                         const std::function<void(Value&& id)>& end);

std::string writeJson(const Value& value);
void writeJson(const Value& value, std::string& out);
// A text as a JSON string, without making a Value of it first.
void writeJsonText(std::string_view text, std::string& out);

// The bytes writeJson writes, counted without writing them: sizes checked against a limit
// before anything is encoded.
size_t jsonSize(const Value& value);
size_t jsonTextSize(std::string_view text);
// The bytes of a map's members as writeJson writes them between the braces, leaving out the
// member named `skip`.
size_t jsonMembersSize(const ValueMap& map, std::string_view skip = {});

bool isValidUtf8(std::string_view bytes);

}  // namespace medora
