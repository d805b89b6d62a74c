#pragma once
// The platform's file-dialog filter text: descriptions and patterns alternate, each
// followed by '|', the whole ending with "||". The blanks around each part are not part of it.

#include <string>
#include <string_view>
#include <vector>

struct FilterPair {
    std::string description;
    std::string pattern;        // ';' separates several
};

// The pairs of a filter text, blanks around each part trimmed, up to the empty entry that
// ends the list (or a description without a pattern).
inline std::vector<FilterPair> SplitFilterText(std::string_view filter)
{
    auto trim = [](std::string_view text) {
        const size_t first = text.find_first_not_of(' ');
        if (first == std::string_view::npos)
            return std::string();
        return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
    };
    std::vector<FilterPair> pairs;
    while (true) {
        const size_t descriptionEnd = filter.find('|');
        if (descriptionEnd == std::string_view::npos || descriptionEnd == 0)
            break;
        const size_t patternEnd = filter.find('|', descriptionEnd + 1);
        if (patternEnd == std::string_view::npos)
            break;
        pairs.push_back({trim(filter.substr(0, descriptionEnd)),
                         trim(filter.substr(descriptionEnd + 1, patternEnd - descriptionEnd - 1))});
        filter.remove_prefix(patternEnd + 1);
    }
    return pairs;
}
