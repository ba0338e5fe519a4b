// "Did you mean" for a misspelt word: the known word closest to what was typed.
#pragma once

#include <string>
#include <vector>

namespace qvbpack {

// The known word that typed is most likely a misspelling of: the nearest one by edits
// (insert, delete, replace a character, or swap two neighbours; letters compared without
// regard to case), when it needs at most one edit for a word of up to four characters and at
// most two for a longer one. Empty when none is that near, or when two are equally near.
std::string ClosestWord(const std::string& typed, const std::vector<std::string>& known);

// " (did you mean 'WORD'?)" for ClosestWord's answer, or nothing.
std::string DidYouMean(const std::string& typed, const std::vector<std::string>& known);

}  // namespace qvbpack
