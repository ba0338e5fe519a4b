#include "text/suggest.h"

#include <algorithm>
#include <cctype>

namespace qvbpack {

namespace {

char Fold(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Optimal string alignment distance: Levenshtein with the swap of two neighbours as one edit,
// the typist's most common slip ("ouptut").
std::size_t EditDistance(const std::string& a, const std::string& b) {
    const std::size_t n = a.size();
    const std::size_t m = b.size();
    std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1, 0));
    for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= n; ++i) {
        for (std::size_t j = 1; j <= m; ++j) {
            const std::size_t cost = Fold(a[i - 1]) == Fold(b[j - 1]) ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && Fold(a[i - 1]) == Fold(b[j - 2]) && Fold(a[i - 2]) == Fold(b[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[n][m];
}

}  // namespace

std::string ClosestWord(const std::string& typed, const std::vector<std::string>& known) {
    std::string best;
    std::size_t bestDistance = 0;
    bool tie = false;
    for (const std::string& word : known) {
        const std::size_t distance = EditDistance(typed, word);
        const std::size_t allowed = word.size() <= 4 ? 1 : 2;
        if (word == typed || distance > allowed) continue;
        if (best.empty() || distance < bestDistance) {
            best = word;
            bestDistance = distance;
            tie = false;
        } else if (distance == bestDistance) {
            tie = true;
        }
    }
    return tie ? std::string() : best;
}

std::string DidYouMean(const std::string& typed, const std::vector<std::string>& known) {
    const std::string word = ClosestWord(typed, known);
    return word.empty() ? std::string() : " (did you mean '" + word + "'?)";
}

}  // namespace qvbpack
