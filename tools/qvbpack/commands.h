// The commands that read a title, with their exit status (0 done, 1 failed or damaged).
#pragma once

#include <string>

namespace qvbpack {

// Prints the directory as a table, or as JSON, on standard output.
int RunList(const std::string& hostPath, bool json);

// Prints one line per problem on standard error ("TITLE: problem") and returns 1, or says the
// title is sound (unless quiet) and returns 0.
int RunVerify(const std::string& hostPath, bool quiet);

}  // namespace qvbpack
