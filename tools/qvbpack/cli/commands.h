// The commands that read a title, with their exit status (0 done, 1 failed or damaged).
//
// codePage is the one the user named for the title's names, or 0: then each command takes the
// title's names as 65001 when they are all UTF-8 with at least one multi-byte sequence, else as
// 1252 (read/code_page_choice.h), and says which it took.
#pragma once

#include <string>

#include "base/code_pages.h"

namespace qvbpack {

// Prints the directory as a table, or as JSON, on standard output, with the places of the
// luggage for the title where it lies, or for a title at the Windows path placedAt.
int RunList(const std::string& hostPath, bool json, const std::string& placedAt = "",
            unsigned codePage = 0);

// Prints one line per problem on standard error ("TITLE: problem") and returns 1, or says the
// title is sound (unless quiet) and returns 0.
int RunVerify(const std::string& hostPath, bool quiet, unsigned codePage = 0);

// Unpacks the title into hostFolder (created when missing) as the launcher's start does: the
// listed items in list order, each compressed one under its bare name or below its whole path;
// with all, the items that stay in the package follow. Files that exist already are kept, as
// the launcher keeps them. Names every item that did not come out and returns 1 then.
// The names in the title are text of codePage; the files get them as UTF-8.
int RunExtract(const std::string& hostTitle, const std::string& hostFolder, bool all, bool quiet,
               unsigned codePage = 0);

}  // namespace qvbpack
