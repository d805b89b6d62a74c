#pragma once
// The platform's file-dialog filter text: descriptions and patterns alternate, each
// followed by '|', the whole ending with "||". The blanks around a pattern are not part of it.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct FilterPair {
    std::string description;    // as written, blanks included
    std::string pattern;        // blanks trimmed; ';' separates several
};

inline std::vector<FilterPair> SplitFilterText(std::string_view filter)
{
    auto trim = [](std::string_view text) {
        size_t first = text.find_first_not_of(' ');
        if (first == std::string_view::npos)
            return std::string();
        size_t last = text.find_last_not_of(' ');
        return std::string(text.substr(first, last - first + 1));
    };
    std::vector<FilterPair> pairs;
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (start <= filter.size()) {
        size_t bar = filter.find('|', start);
        if (bar == std::string_view::npos)
            break;
        fields.push_back(filter.substr(start, bar - start));
        start = bar + 1;
    }
    // An empty description ends the list (the closing "||").
    for (size_t i = 0; i + 1 < fields.size(); i += 2) {
        if (fields[i].empty())
            break;
        pairs.push_back({std::string(fields[i]), trim(fields[i + 1])});
    }
    return pairs;
}
