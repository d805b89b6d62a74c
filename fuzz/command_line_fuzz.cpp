// The command-line parser on arbitrary arguments (the input split at NUL bytes).

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    // Each piece its own allocation, so that reading past an argument's end is caught.
    std::vector<std::string> pieces{"Tavix"};
    for (size_t start = 0; start <= input.size();) {
        const size_t nul = std::min(input.find('\0', start), input.size());
        pieces.emplace_back(input.substr(start, nul - start));
        start = nul + 1;
    }
    std::vector<const char*> argv;
    for (const std::string& piece : pieces)
        argv.push_back(piece.c_str());
    argv.push_back(nullptr);

    CCommandLineInfo info;
    ParseCommandLine(info, static_cast<int>(pieces.size()), argv.data());
    FuzzCheck(!(info.m_nShellCommand == CCommandLineInfo::FileNew && !info.m_strFileName.empty()),
              "a file name never leaves the action FileNew");
    FuzzCheck(info.m_bShowSplash == !(info.m_bRunEmbedded || info.m_bRunAutomated),
              "the splash shows unless the start is embedded or automated");
    return 0;
}
