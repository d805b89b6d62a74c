#!/usr/bin/env python3
"""The include check on small trees made for each case: what it must reject and what it
must let pass."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                     "check-includes")

CLEAN = {
    "text/buffer.h": "#pragma once\n",
    "files/file.h": '#pragma once\n#include "text/buffer.h"\n',
    "platform/wnd.h": '#pragma once\n#include "files/file.h"\n',
    "platform/wnd.cpp": '#include "platform/wnd.h"\n#include "text/buffer.h"\n',
    "document/doc.h": '#pragma once\n#include "platform/wnd.h"\n',
    "document/doc.cpp": '#include "document/doc.h"\n#include <vector>\n',
    "app/app.cpp": '#include "document/doc.h"\n#include "wnd_extra.h"\n',
}


def tree(**changes):
    files = dict(CLEAN)
    files.update(changes)
    return files


# Name, files, whether the check passes, a text its report must hold.
CASES = [
    ("clean tree", tree(), True, "no cycle"),
    ("include from a higher folder", tree(**{"document/doc.cpp": '#include "app/app.h"\n',
                                             "app/app.h": "#pragma once\n"}),
     False, "document/doc.cpp:1: includes app/app.h"),
    ("res above platform", tree(**{"platform/wnd.cpp": '\n#include "res/ids.h"\n',
                                   "res/ids.h": "#pragma once\n"}),
     False, "platform/wnd.cpp:2: includes res/ids.h"),
    ("the engine reaches into the frame", tree(**{"text/buffer.cpp": '#include "platform/wnd.h"\n'}),
     False, "text/buffer.cpp:1: includes platform/wnd.h"),
    ("the file layer reaches into the frame",
     tree(**{"files/file.cpp": '#include "text/buffer.h"\n#include "platform/wnd.h"\n'}),
     False, "files/file.cpp:2: includes platform/wnd.h"),
    ("the engine uses the file layer", tree(**{"text/buffer.h": '#pragma once\n#include "files/file.h"\n'}),
     False, "text/buffer.h:2: includes files/file.h"),
    ("a layer includes a test", tree(**{"app/app.cpp": '#include "tests/support.h"\n',
                                        "tests/support.h": "#pragma once\n"}),
     False, "app/app.cpp:1: includes tests/support.h"),
    ("tests include anything", tree(**{"tests/t.cpp": '#include "app/app.h"\n',
                                       "app/app.h": "#pragma once\n"}), True, "no cycle"),
    ("a folder outside the order", tree(**{"shell/entry.cpp": '#include "document/doc.h"\n'}),
     False, "shell/ holds sources but has no place in the folder order"),
    ("a build folder is not read", tree(**{"build/CMakeCache.txt": "",
                                           "build/gen.cpp": '#include "app/app.h"\n'}),
     True, "no cycle"),
    ("an include in a comment counts not", tree(**{"document/doc.cpp": '// #include "app/app.h"\n'
                                                   '/* #include "app/app.h" */\n',
                                                   "app/app.h": "#pragma once\n"}),
     True, "no cycle"),
    ("a comment marker inside a string", tree(**{"document/doc.cpp": 'const char* glob = "a/*";\n'
                                                 '#include "app/app.h"\n',
                                                 "app/app.h": "#pragma once\n"}),
     False, "document/doc.cpp:2: includes app/app.h"),
    ("units that include each other through their sources",
     tree(**{"platform/a.h": "#pragma once\n", "platform/a.cpp": '#include "platform/b.h"\n',
             "platform/b.h": "#pragma once\n", "platform/b.cpp": '#include "a.h"\n'}),
     False, "include cycle among: platform/a, platform/b"),
    ("a header that includes itself", tree(**{"document/doc.h": '#include "document/doc.h"\n'}),
     False, "include cycle among: document/doc"),
    ("a listed cycle", tree(**{
        "platform/a.h": '#include "platform/b.h"\n', "platform/b.h": '#include "platform/a.h"\n',
        "scripts/include-cycles-known.txt": "# known\nplatform/b platform/a\n"}),
     True, "known include cycle, allowed as listed: platform/a, platform/b"),
    ("a listed cycle that has grown", tree(**{
        "platform/a.h": '#include "platform/b.h"\n', "platform/b.h": '#include "platform/c.h"\n',
        "platform/c.h": '#include "platform/a.h"\n',
        "scripts/include-cycles-known.txt": "platform/a platform/b\n"}),
     False, "include cycle among: platform/a, platform/b, platform/c"),
    ("a listed cycle that has gone", tree(**{
        "scripts/include-cycles-known.txt": "platform/a platform/b\n"}),
     False, "lists a cycle the code no longer has: platform/a platform/b"),
]


class CheckIncludes(unittest.TestCase):
    def test_cases(self):
        for name, files, passes, report in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                for path, text in files.items():
                    os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                    with open(os.path.join(root, path), "w") as f:
                        f.write(text)
                result = subprocess.run([sys.executable, CHECK, root], capture_output=True,
                                        text=True, timeout=60)
                self.assertEqual(result.returncode == 0, passes, result.stdout + result.stderr)
                self.assertIn(report, result.stdout + result.stderr)


if __name__ == "__main__":
    unittest.main()
