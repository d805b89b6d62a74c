#pragma once
// An editor that the test starts itself, in a desktop of the test's own: no system-wide
// configuration speaks for any file type, no desktop is named, and the user's templates folder
// is ~/Templates.

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/editor_fixture.h"

class DesktopTest : public EditorTest {
protected:
    void SetUp() override
    {
        startApp = false;
        EditorTest::SetUp();
        ::setenv("XDG_CONFIG_DIRS", systemConfig.path().c_str(), 1);
        ::unsetenv("XDG_CURRENT_DESKTOP");
        ::mkdir(configDir.file("Templates").c_str(), 0700);
        WriteFileBytes(configDir.file("user-dirs.dirs"), "XDG_TEMPLATES_DIR=\"$HOME/Templates\"\n");
    }

    // Starts the editor with these arguments.
    void Start(std::vector<std::string> args = {})
    {
        arguments = std::move(args);
        startApp = true;
        EditorTest::SetUp();
    }

    std::string Mimeapps() const { return ReadFileBytes(configDir.file("mimeapps.list")); }

    TempDir systemConfig;   // XDG_CONFIG_DIRS, empty unless a test writes into it
};
