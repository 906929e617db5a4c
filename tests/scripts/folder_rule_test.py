#!/usr/bin/env python3
"""The folder rule's check on small trees of its own: what it lets through and what it refuses."""
import importlib.machinery
import importlib.util
import io
import os
import shutil
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "folder-rule")
loader = importlib.machinery.SourceFileLoader("folder_rule", SCRIPT)
spec = importlib.util.spec_from_loader("folder_rule", loader)
folder_rule = importlib.util.module_from_spec(spec)
loader.exec_module(folder_rule)

RULE = """\
# A three-layer tree.
low:
mid: low
  mid/deep
mid/deep: low
high: low mid mid/deep

except low -> mid: the old way in, going
  low/old.cpp
"""

# Files every case starts from; each case adds or replaces some.
BASE = {
    "src/low/a.h": "#pragma once\n",
    "src/low/old.cpp": '#include "mid/b.h"\n',
    "src/mid/b.h": '#pragma once\n#include "low/a.h"\n',
    "src/mid/deep/d.h": '#include "low/a.h"\n',
    "src/high/c.cpp": '#include "mid/b.h"\n#include "low/a.h"\n#include "mid/deep/d.h"\n',
    "src/main.cpp": '#include "high/c.h"\n',
}


class FolderRuleTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="folder_rule_")

    def tearDown(self):
        shutil.rmtree(self.root)

    def make(self, files, rule=RULE):
        shutil.rmtree(self.root)
        tree = dict(BASE)
        tree.update(files)
        for rel, text in tree.items():
            if text is None:
                continue
            path = os.path.join(self.root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        os.makedirs(os.path.join(self.root, "cmake"), exist_ok=True)
        with open(self.rule_path(), "w") as f:
            f.write(rule)

    def rule_path(self):
        return os.path.join(self.root, "cmake", "layers.txt")

    def run_check(self, **options):
        out = io.StringIO()
        code = folder_rule.check(self.root, self.rule_path(), out=out, **options)
        return code, out.getvalue()

    def test_cases(self):
        cases = [
            # (what, files added or replaced, exit code, a text the output holds)
            ("the base tree keeps the rule", {}, 0, ""),
            ("an upward include", {"src/low/new.cpp": '#include "high/c.h"\n'}, 1,
             'src/low/new.cpp:1: includes "high/c.h": low may not include high'),
            ("an upward include in a header, after other lines",
             {"src/mid/e.h": '#pragma once\n\n#include "low/a.h"\n#include "high/x.h"\n'}, 1,
             'src/mid/e.h:4: includes "high/x.h": mid may not include high'),
            ("a file beside the exception's file gets no exception",
             {"src/low/other.cpp": '#include "mid/b.h"\n'}, 1,
             'src/low/other.cpp:1: includes "mid/b.h": low may not include mid'),
            ("a sub-folder with a line of its own is a folder of its own",
             {"src/mid/deep/f.cpp": '#include "mid/b.h"\n'}, 1,
             "mid/deep may not include mid"),
            ("a sub-folder without a line is its folder's",
             {"src/high/sub/g.cpp": '#include "high/c.h"\n#include "mid/b.h"\n'}, 0, ""),
            ("a folder the rule does not cover",
             {"src/stray/h.cpp": '#include "low/a.h"\n'}, 1,
             "src/stray: no line of"),
            ("an include of a folder the rule does not cover",
             {"src/high/i.cpp": '#include "stray/j.h"\n', "src/stray/j.h": None}, 0, ""),
            ("headers beside the file and system headers are not folders",
             {"src/low/k.cpp": '#include "k_local.h"\n#include <vector>\n#include "gen.frag.h"\n'},
             0, ""),
            ("an exception no longer needed", {"src/low/old.cpp": '#include "low/a.h"\n'}, 1,
             "src/low/old.cpp no longer includes mid from low"),
        ]
        for what, files, code, text in cases:
            with self.subTest(what):
                self.make(files)
                got, out = self.run_check()
                self.assertEqual(got, code, out)
                self.assertIn(text, out)

    def test_include_of_a_folder_not_yet_covered_is_refused(self):
        # A stray folder that exists in src/ is a folder: including it from a covered folder is
        # refused once it has a line, and the folder itself is reported until then.
        self.make({"src/high/i.cpp": '#include "stray/j.h"\n', "src/stray/j.h": "#pragma once\n"})
        code, out = self.run_check()
        self.assertEqual(code, 1)
        self.assertIn("src/stray: no line of", out)

    def test_bad_rule_files(self):
        cases = [
            ("a folder naming one without a line", "low:\nmid: low nowhere\nhigh: low mid\n",
             "mid may include nowhere, which has no line of its own"),
            ("a folder given twice", "low:\nlow:\n", "folder low given twice"),
            ("an exception without a reason", "low:\nmid: low\nhigh: low mid\nexcept low -> mid:\n",
             "an exception is"),
            ("a file listed twice for one pair",
             "low:\nmid: low\n  mid/deep\nmid/deep: low\nhigh: low mid mid/deep\n"
             "except low -> mid: one reason\n  low/old.cpp\nexcept low -> mid: another\n  low/old.cpp\n",
             "low/old.cpp is listed for low -> mid twice"),
            ("an exception the folder line allows",
             "low:\nmid: low\n  mid/deep\nmid/deep: low\nhigh: low mid mid/deep\n"
             "except high -> low: never needed\n  high/c.cpp\n",
             "exception high -> low, which the folder line allows"),
        ]
        for what, rule, text in cases:
            with self.subTest(what):
                self.make({"src/low/old.cpp": '#include "low/a.h"\n'}, rule=rule)
                code, out = self.run_check()
                self.assertEqual(code, 1, out)
                self.assertIn(text, out)

    def test_prune_drops_what_is_no_longer_needed_and_nothing_else(self):
        rule = RULE + "\nexcept low -> high: kept\n  low/new.cpp\n"
        self.make({"src/low/old.cpp": '#include "low/a.h"\n',
                   "src/low/new.cpp": '#include "high/c.h"\n'}, rule=rule)
        self.assertEqual(self.run_check()[0], 1)
        code, _ = self.run_check(prune=True)
        self.assertEqual(code, 0)
        with open(self.rule_path()) as f:
            text = f.read()
        self.assertNotIn("low/old.cpp", text)
        self.assertNotIn("the old way in", text)      # the exception lost its only file
        self.assertIn("except low -> high: kept\n  low/new.cpp", text)
        self.assertIn("# A three-layer tree.", text)
        # The pruned rule checks clean, and the include it dropped is refused again.
        self.assertEqual(self.run_check()[0], 0)
        with open(os.path.join(self.root, "src/low/old.cpp"), "w") as f:
            f.write('#include "mid/b.h"\n')
        self.assertEqual(self.run_check()[0], 1)

    def test_exceptions_of_one_pair_with_reasons_of_their_own(self):
        rule = RULE + "except low -> mid: another way in, whose reason\n  ... goes on/over a line\n  low/other.cpp\n"
        self.make({"src/low/other.cpp": '#include "mid/b.h"\n'}, rule=rule)
        self.assertEqual(self.run_check()[0], 0)

    def test_every_folder_has_its_entry_in_the_architecture_page(self):
        self.make({"docs/architecture.md": "| `src/low/` | ... |\n| `src/mid/` | ... |\n"
                                           "| `src/high/` | ... |\n"})
        code, out = self.run_check()
        self.assertEqual(code, 1)
        self.assertIn("docs/architecture.md: no entry for `src/mid/deep/`", out)
        self.make({"docs/architecture.md": "`src/low/` `src/mid/` `src/mid/deep/` `src/high/`\n"})
        self.assertEqual(self.run_check()[0], 0)

    def test_count_reports_includes_outside_the_folder_lines(self):
        self.make({"src/low/new.cpp": '#include "high/c.h"\n#include "mid/b.h"\n'})
        _, out = self.run_check(count=True)
        self.assertIn("2 folder pairs, 3 includes outside the allowed lines", out)
        self.assertIn("low -> mid: 2 includes in 2 files", out)
        self.assertIn("low -> high: 1 includes in 1 files", out)


if __name__ == "__main__":
    unittest.main()
