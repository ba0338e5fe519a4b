// The build's second half: a checked title written out, the launcher's image followed by the
// item records, the directory block and the trailer.
#pragma once

#include <string>
#include <vector>

#include "write/input_checks.h"

namespace qvbpack {

// Writes title to a temporary file beside its output and renames it onto the output only when
// complete, so that a failure or an interruption leaves neither a half title nor a changed old
// one. The compressed items are packed on worker threads ahead of the writer. progress: draw
// the progress line on standard error. false, with "file: problem" lines in errors, on failure.
bool WriteTitle(const ResolvedTitle& title, bool progress, std::vector<std::string>& errors);

}  // namespace qvbpack
