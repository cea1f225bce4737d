#pragma once
// Values that keep their own direction inside text of the other direction. In an Arabic or Urdu
// sentence a phone number "+92 300 5550120" would otherwise read "5550120 300 92+", a sample
// number "LAB-0004" as "0004-LAB", and an English sentence ending a right-to-left footer would
// show its full stop at the front. Wrapping such a value in Unicode's isolates (LRI or FSI … PDI)
// keeps it whole and in the order it was typed; the marks draw nothing. Every face (the screens,
// the documents, the command line) sets values into text through these, so they agree.
//
//   isolateValue("+92 300 5550120", true)       // "\u2066+92 300 5550120\u2069"
//   isolateValue("LAB-0004")                    // isolated only while Arabic or Urdu is chosen
//   isolateForeignRuns("شكرا. Thank you.", true)  // the English sentence keeps its full stop

#include <string>
#include <string_view>

namespace medora {

inline constexpr std::string_view kLeftToRightIsolate = "\u2066";
inline constexpr std::string_view kFirstStrongIsolate = "\u2068";
inline constexpr std::string_view kPopDirectionalIsolate = "\u2069";

enum class TextDirection { LeftToRight, RightToLeft, Neutral };

// The direction of the first letter that has one (Unicode's paragraph rule), skipping what an
// isolate holds; Neutral when there is none (digits, punctuation, an empty text).
TextDirection firstStrongDirection(std::string_view text);

// Whether the interface language in use is laid out right to left (Arabic, Urdu).
bool interfaceIsRightToLeft();

// `value` as it goes into a text laid out in the given direction: isolated when it could be
// reordered with the text around it (in right-to-left text: it holds a left-to-right letter or a
// digit; in left-to-right text: a right-to-left letter), else unchanged. A value with a
// right-to-left letter is wrapped in FSI … PDI and takes the direction of its first letter; any
// other (a phone, a range "0.6–1.2", "LAB-0004") in LRI … PDI, left to right. An empty or already
// isolated value is kept as it is.
std::string isolateValue(std::string_view value, bool rightToLeft);
// The same, for text in the interface language in use.
std::string isolateValue(std::string_view value);

// A paragraph written by a person (a document's footer, an address, notes) laid out in its own
// direction (firstStrongDirection; left to right when Neutral): every run of the other direction
// is isolated together with the punctuation that closes it (LRI or FSI as for isolateValue), so
// "Thank you." at the end of an Arabic paragraph keeps its stop after "you". Line breaks end a
// paragraph.
std::string isolateForeignRuns(std::string_view text);

// The text without the isolates (LRI, RLI, FSI, PDI): a value copied from the screen as typed.
std::string withoutIsolates(std::string_view text);

}  // namespace medora
