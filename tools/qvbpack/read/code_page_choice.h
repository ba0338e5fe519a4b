// Which code page a reading command takes a title's names in.
//
// A title does not record its code page: its names are just bytes of the ANSI code page of the
// systems it was built for. A title built for 65001 is recognised by its names: text in one of
// the single-byte code pages is almost never valid UTF-8 once it holds a byte from 0x80 up, so
// names that are all valid UTF-8, at least one of them with a multi-byte sequence, are taken as
// 65001. Every other title is read in 1252, the build's default, unless the user names one.
#pragma once

#include <string>
#include <vector>

#include "base/code_pages.h"
#include "read/title_inspect.h"

namespace qvbpack {

struct CodePageChoice {
    unsigned codePage = kDefaultCodePage;
    enum class Source { Given, Found, Default } source = Source::Default;
};

// Every name the directory holds: the runtime and content paths, the unpack names, each
// entry's path and other name, each luggage record's path and location.
std::vector<std::string> StoredNames(const InspectedTitle& title);

// given: the code page the user named, or 0 for none.
CodePageChoice ChooseCodePage(const InspectedTitle& title, unsigned given);

// How a command says which code page it took: "code page 65001 (found: the names are UTF-8)",
// "code page 1252 (the default)", "code page 1250 (given)".
std::string DescribeCodePage(const CodePageChoice& choice);
// The source as one word for JSON: "given", "found", "default".
const char* CodePageSourceWord(CodePageChoice::Source source);

// The first stored name that holds a byte the code page leaves undefined (for 65001: one that
// is no valid UTF-8), for verify's warning; empty when every name is valid in it.
std::string FirstNameNotIn(const InspectedTitle& title, unsigned codePage);

}  // namespace qvbpack
