// `qvbpack list`: a title's directory as a table for people or as JSON for tools.
#pragma once

#include <ostream>
#include <string>

#include "base/code_pages.h"
#include "read/code_page_choice.h"
#include "read/title_inspect.h"

namespace qvbpack {

// The names in the title are text of the chosen code page; both forms show them decoded, as
// UTF-8 (a byte the code page does not define shows as U+FFFD), and say which code page that was.
std::string FormatTable(const InspectedTitle& title, const CodePageChoice& names = CodePageChoice());
// The same text written to out a piece at a time: the table of 10^5 entries, some 10 MB, is
// never held whole.
void WriteTable(const InspectedTitle& title, const CodePageChoice& names, std::ostream& out);

// The "schema" number of FormatJson's layout (docs/list-json.md).
inline constexpr int kListJsonSchema = 2;

// One JSON object, UTF-8 throughout: the names as the characters they stand for.
std::string FormatJson(const InspectedTitle& title, const CodePageChoice& names = CodePageChoice());

}  // namespace qvbpack
