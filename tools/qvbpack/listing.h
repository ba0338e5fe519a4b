// `qvbpack list`: a title's directory as a table for people or as JSON for tools.
#pragma once

#include <string>

#include "title_inspect.h"

namespace qvbpack {

std::string FormatTable(const InspectedTitle& title);

// The "schema" number of FormatJson's layout (docs/list-json.md).
inline constexpr int kListJsonSchema = 1;

// One JSON object. Text bytes from 0x80 up are given as \u00XX: the stored names are in the
// build machine's ANSI code page, which JSON cannot name, and this keeps every byte visible.
std::string FormatJson(const InspectedTitle& title);

}  // namespace qvbpack
