// The workbook scanner against expat: on each text both accept or both refuse, and what they
// accept they report alike (elements, attributes, text with its line ends and references).

#include <gtest/gtest.h>

#include <string>

#include "transfer/xml_reference.h"
#include "transfer/xml_scanner.h"

namespace medora {
namespace {

// One line per event; text pieces are joined, since either reader may split them.
struct Trace : XmlHandler {
    // Finished events only; text waits in pendingText until a start tag, an end tag or the
    // caller's last flush() writes it out.
    std::string events;
    std::string pendingText;
    // Pieces "A ", "&" and " B" come out as one text[A & B] event, however the reader cut them.
    // Empty text leaves no event, so a call with no characters does not count as a difference.
    void flush() {
        if (!pendingText.empty()) events += "text[" + pendingText + "]\n";
        pendingText.clear();
    }
    void startElement(std::string_view name, const char** attributes) override {
        flush();
        events += "start " + std::string(name);
        // Names and values alternate and a null name ends the list, hence the step of two. The
        // order of the attributes is part of the trace.
        for (const char** a = attributes; *a; a += 2)
            events += " " + std::string(a[0]) + "=[" + a[1] + "]";
        events += "\n";
    }
    void endElement(std::string_view name) override {
        flush();
        events += "end " + std::string(name) + "\n";
    }
    void text(std::string_view t) override { pendingText += t; }
};

// A refused text carries no events, whatever was reported before the fault.
struct Outcome {
    bool accepted;
    std::string events;
};

// The flush after the scan brings out text still waiting, so text reported after the last tag
// would show in the trace.
Outcome scanned(std::string_view text, size_t depth) {
    Trace t;
    bool ok = scanXml(text, t, depth);
    t.flush();
    return {ok, ok ? t.events : ""};
}

// Takes the same steps as scanned(), so two outcomes can differ only through the reader.
Outcome expat(std::string_view text, size_t depth) {
    Trace t;
    bool ok = parseXmlWithExpat(text, t, depth);
    t.flush();
    return {ok, ok ? t.events : ""};
}

// The flag in each row is what expat is expected to say; the scanner is then held to expat, not to
// the table.
TEST(XmlScanner, AcceptsAndReportsWhatExpatDoes) {
    const struct {
        const char* xml;
        bool wellFormed;
    } cases[] = {
        // What workbooks hold.
        {"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<sst "
         "count=\"2\"><si><t>A &amp; B</t></si>"
         "<si><r><rPr><b/></rPr><t xml:space=\"preserve\"> x </t></r></si></sst>",
         true},
        {"<x:worksheet xmlns:x=\"urn:x\"><x:sheetData><x:row r=\"1\"><x:c r=\"B1\" t=\"s\" "
         "s='3'><x:v>0</x:v>"
         "</x:c></x:row></x:sheetData></x:worksheet>",
         true},
        {"<a>&lt;&gt;&amp;&quot;&apos;&#65;&#x42;&#x1F600;&#233;</a>", true},
        {"<a b=\"1&#10;2\" c=\"t\tu\r\nv\" d='&quot;'/>", true},
        {"<a>line\r\nbreak\rcr</a>", true},
        {"<a><![CDATA[<not> & markup]] >\r\n]]>tail</a>", true},
        {"<!-- before --><?pi data?><a><!-- - in - it --><?x y?></a>\n<!-- after -->\n", true},
        {"  <a/>  ", true},
        {"<a\n b = \"1\"\n>é中😀</a >", true},
        {"<a>]</a>", true},
        {"<a>]]</a>", true},
        {"<a>\xEF\xBF\xBD</a>", true},
        // Faults.
        {"", false},
        {"   ", false},
        {"<a>", false},
        {"<a></b>", false},
        {"<a><b></a></b>", false},
        {"<a/><b/>", false},
        {"text<a/>", false},
        {"<a/>text", false},
        {"<a>]]></a>", false},
        {"<a>&nbsp;</a>", false},
        {"<a>&amp</a>", false},
        {"<a>&#0;</a>", false},
        {"<a>&#xD800;</a>", false},
        {"<a>&#x110000;</a>", false},
        {"<a>&#;</a>", false},
        {"<a>\x01</a>", false},
        {"<a>\xEF\xBF\xBE</a>", false},
        {"<a b=\"1\" b=\"2\"/>", false},
        {"<a b=\"1\" bb=\"2\" b=\"3\"/>", false},
        {"<a bb=\"1\" b=\"2\" x:b=\"3\" b2=\"4\"/>", true},
        {"<a b=1/>", false},
        {"<a b=\"<\"/>", false},
        {"<a b=\"1\"c=\"2\"/>", false},
        {"<a b/>", false},
        {"<a><?xml version=\"1.0\"?></a>", false},
        {" <?xml version=\"1.0\"?><a/>", false},
        {"<a><!-- x -- y --></a>", false},
        {"<a><!-- x ---></a>", false},
        {"<![CDATA[x]]><a/>", false},
        {"<a><!ELEMENT a ANY></a>", false},
        {"<1a/>", false},
        {"<a></a", false},
        {"<a><b", false},
        {"<a b=\"x", false},
        {"<a><!-- open</a>", false},
        {"<a><![CDATA[open</a>", false},
        {"<a>&lt</a>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        // A limit of 64 is far above the nesting in the table, so depth decides none of these
        // cases.
        Outcome ours = scanned(c.xml, 64);
        Outcome theirs = expat(c.xml, 64);
        // Checks the table itself: a row with the wrong flag fails here even when both readers
        // agree.
        EXPECT_EQ(theirs.accepted, c.wellFormed);
        EXPECT_EQ(ours.accepted, theirs.accepted);
        // For refused texts both sides are empty, so the readers may stop at different places in a
        // faulty text.
        EXPECT_EQ(ours.events, theirs.events);
    }
}

// "rr" stands before "r", so a match on the first letters would give "1" for "r". "t" must match
// neither "x:t" nor "tt", and the empty name finds just the empty one.
TEST(XmlScanner, AttributesAreFoundByTheirWholeName) {
    const char* attributes[] = {"rr", "1", "r", "2", "x:t", "3", "", "4", "tt", "5", nullptr};
    const struct {
        const char* name;
        const char* value;
    } cases[] = {{"r", "2"},     {"rr", "1"},      {"x:t", "3"}, {"", "4"},
                 {"t", nullptr}, {"rrr", nullptr}, {"tt", "5"},  {"x", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const char* found = findAttribute(attributes, c.name);
        // A null result is turned into "(none)" first, as a std::string cannot be made from a null
        // pointer.
        EXPECT_EQ(found ? std::string(found) : "(none)", c.value ? c.value : "(none)");
    }
}

// Declarations are refused before scanning; should one reach the scanner, it is a fault there
// too, though expat would read it.
TEST(XmlScanner, RefusesADocumentTypeThatExpatReads) {
    EXPECT_TRUE(expat("<!DOCTYPE a><a/>", 64).accepted);
    EXPECT_FALSE(scanned("<!DOCTYPE a><a/>", 64).accepted);
}

// The limit is inclusive: five nested elements are refused at depth 4 and accepted at depth 5, by
// both readers.
TEST(XmlScanner, RefusesNestingDeeperThanAllowed) {
    std::string deep;
    for (int i = 0; i < 5; ++i) deep += "<a>";
    for (int i = 0; i < 5; ++i) deep += "</a>";
    for (size_t depth : {4u, 5u}) {
        EXPECT_EQ(scanned(deep, depth).accepted, depth == 5);
        EXPECT_EQ(expat(deep, depth).accepted, depth == 5);
    }
}

}  // namespace
}  // namespace medora
