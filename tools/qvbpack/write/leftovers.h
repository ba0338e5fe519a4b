// The temporary files of a build, and those that a killed build left behind.
//
// A build writes its title and its temporary archives beside its output, as
// "<output>.qvbpack-<N>.tmp": on the output's file system (the final rename stays one step),
// never in the temporary folder, and under names that tell whose they are. A build ended by
// SIGKILL or a power cut removes nothing, so the next build of the same output collects them:
// its own names beside the output, and the "qvb*.tmp" archives that earlier versions of qvbpack
// left in the temporary folder. Only files older than a minute that no process holds open go;
// a build of the same output running at the same moment keeps its own.
#pragma once

#include <string>

#include "platform/files.h"

namespace qvbpack {

// Creates a new temporary file beside output (a system path), "<output>.qvbpack-<N>.tmp" with
// the first N from 0 that is free, and hands it over open for writing in file. Returns its
// path; empty when none could be made (the system's reason is then the last error).
std::string CreateBesideOutput(const std::string& output, platform::File& file);

// Removes the leftovers of killed builds of output, as described above. Failures are silent: a
// file that cannot go stays for a later build.
void CollectLeftovers(const std::string& output);

}  // namespace qvbpack
