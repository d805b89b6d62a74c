#pragma once
// What the benchmarks share: CGI-like text, and one editor per process running offscreen with
// its program and profile folders in a temporary folder.

#include <string>

class CTavixApp;
class CDocTemplate;

// Perl CGI lines of mixed length, some with code page 932 text, each followed by lineEnd,
// until the text holds at least size bytes.
std::string CgiLikeText(size_t size, const char* lineEnd = "\n");

void WriteBenchFile(const std::string& path, const std::string& bytes);
// Lets deferred deletions and posted events run.
void ProcessBenchEvents();

// The editor of this process, started at first use (after a QApplication is made); it stays
// to the end of the process.
struct BenchEditor {
    std::string folder;     // temporary, ending with "/"; removed at exit
    CTavixApp* app = nullptr;
    CDocTemplate* Template() const;
};
BenchEditor& TheBenchEditor();
