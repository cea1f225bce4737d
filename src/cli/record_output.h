#pragma once
// Records as text lines, the way the screens show them, tab-separated for scripts.

#include <iosfwd>
#include <string>
#include <string_view>

#include "model/definition.h"

namespace medora {

class AppController;

// A cell of the tab-separated output: tab, line break and backslash written as \t, \n (\r as
// \r) and \\, so no stored text can add a column or a line.
std::string tsvCell(std::string_view text);

// "title<TAB>summary<TAB>badge" (the badge label empty when there is none); with withId, the
// record id follows as a fourth column.
void printRecordRow(std::ostream& out, const AppController& app, const Record& record,
                    bool withId = false);

// The detail screen: heading, badge, Number tile, every field, the stats, the buttons, and each
// child table with its rows.
void printRecordDetail(std::ostream& out, const AppController& app, const Record& record,
                       bool withIds = false);

// True when the phone text has at least 7 digits, as the chat link needs.
bool isMessagePhone(const std::string& phone);

}  // namespace medora
