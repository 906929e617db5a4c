#!/usr/bin/env python3
"""Both build trees' tests in one CTest run (scripts/suites.cmake): each tree's tests under its
own name with its own settings, and the whole-program runs after every case of their program."""
import json
import os
import shutil
import stat
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SUITES = os.path.normpath(os.path.join(HERE, "..", "..", "scripts", "suites.cmake"))

# A test program that notes its start and end in the run's log, so that the order shows.
PROGRAM = """#!/bin/sh
echo "start $0 $*" >> "$Q7_LOG"
sleep 0.3
echo "end $0 $*" >> "$Q7_LOG"
"""


def write(path, text, executable=False):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as out:
        out.write(text)
    if executable:
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)


def make_tree(root, suite, cost):
    """build/<suite>, as CMake writes it: a top file naming tests/, whose file names each case
    by its bare name, as GoogleTest's discovery does."""
    tests = os.path.join(root, "build", suite, "tests")
    write(os.path.join(root, "build", suite, "CTestTestfile.cmake"), 'subdirs("tests")\n')
    write(os.path.join(tests, "test_p"), PROGRAM, executable=True)
    # CTest's files beside the programs are no programs to run whole.
    write(os.path.join(tests, "test_p[1]_include.cmake"), "")
    lines = []
    # Every case holds a share of its tree's zones; the last one all of them, as a test that
    # places a zone among the tree's does. The third runs an engine without saying so in its name.
    for case, resources in (("Short.One", "zones_%s:1"), ("EngineRun.Two", "engines:2,zones_%s:1"),
                            ("LockRun.Three", "engines:1,zones_%s:1"), ("EngineZone.Four", "engines:1,zones_%s:4")):
        lines.append("add_test([=[%s]=] %s/test_p [==[--gtest_filter=%s]==])" % (case, tests, case))
        lines.append("set_tests_properties([=[%s]=] PROPERTIES WORKING_DIRECTORY %s COST %d "
                     'ENVIRONMENT "A=%s;B=2" SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==] '
                     'RESOURCE_GROUPS %s)' % (case, tests, cost, suite, resources % suite))
    # A program that was not built leaves a placeholder with no program.
    lines.append("add_test(test_q_NOT_BUILT test_q_NOT_BUILT)")
    write(os.path.join(tests, "CTestTestfile.cmake"), "\n".join(lines) + "\n")


class SuitesTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp()
        make_tree(self.root, "asan", 70)
        make_tree(self.root, "release", 30)
        self.run_dir = os.path.join(self.root, "build", "suites")
        write(os.path.join(self.run_dir, "CTestTestfile.cmake"),
              'set(q7_root "%s")\nset(q7_suites "asan;release")\nset(q7_whole_suite release)\n'
              'include("%s")\n' % (self.root, SUITES))

    def tearDown(self):
        shutil.rmtree(self.root)

    def listed(self):
        shown = subprocess.run(["ctest", "--test-dir", self.run_dir, "--show-only=json-v1"],
                               capture_output=True, text=True, check=True)
        tests = {}
        for test in json.loads(shown.stdout)["tests"]:
            properties = {p["name"]: p["value"] for p in test.get("properties", [])}
            tests[test["name"]] = (test.get("command", []), properties)
        return tests

    def test_each_tree_keeps_its_own_tests_and_settings(self):
        tests = self.listed()
        self.assertEqual(sorted(tests), [
            "asan/EngineRun.Two", "asan/EngineZone.Four", "asan/LockRun.Three", "asan/Short.One",
            "asan/test_q_NOT_BUILT", "release/EngineRun.Two", "release/EngineZone.Four",
            "release/LockRun.Three", "release/Short.One", "release/test_q_NOT_BUILT",
            "whole/engine tests ended", "whole/test_p"])
        for suite, cost in (("asan", 70), ("release", 30)):
            command, properties = tests[suite + "/Short.One"]
            tests_dir = os.path.join(self.root, "build", suite, "tests")
            self.assertEqual(command, [tests_dir + "/test_p", "--gtest_filter=Short.One"])
            # Set by the bare name in each tree, yet only on that tree's test.
            self.assertEqual(properties["COST"], cost)
            self.assertEqual(properties["WORKING_DIRECTORY"], tests_dir)
            # A list stays a list, a bracketed text as it was.
            self.assertEqual(properties["ENVIRONMENT"], ["A=%s" % suite, "B=2"])
            self.assertEqual(properties["SKIP_REGULAR_EXPRESSION"], ["\\[  SKIPPED \\]"])

    def test_a_program_runs_whole_after_the_cases_it_runs_in_every_tree(self):
        tests = self.listed()
        command, properties = tests["whole/test_p"]
        release_tests = os.path.join(self.root, "build", "release", "tests")
        self.assertEqual(command, [release_tests + "/test_p", "--gtest_brief=1",
                                   "--gtest_filter=-Engine*:LockRun.Three"])
        # Not after the engine tests, which the whole run leaves out; they are dependencies
        # of another test, so that all cases stand at the same depth and sort by cost alone.
        self.assertEqual(sorted(properties["DEPENDS"]), ["asan/Short.One", "release/Short.One"])
        self.assertEqual(sorted(tests["whole/engine tests ended"][1]["DEPENDS"]),
                         ["asan/EngineRun.Two", "asan/EngineZone.Four", "asan/LockRun.Three",
                          "release/EngineRun.Two", "release/EngineZone.Four", "release/LockRun.Three"])
        # Run: the whole run starts only once the cases it runs have ended, though the
        # processors would let it start beside them.
        events = self.run_all()
        whole = [i for i, e in enumerate(events) if e[0] == "start" and "brief" in e[2]]
        case_ends = [i for i, e in enumerate(events) if e[0] == "end" and "Short.One" in e[2]]
        self.assertEqual(len(whole), 1)
        self.assertEqual(len(case_ends), 2)
        self.assertGreater(whole[0], max(case_ends))

    def test_a_test_that_holds_all_its_trees_zones_runs_beside_no_test_of_its_tree(self):
        events = self.run_all()
        for suite in ("asan", "release"):
            tree = "/build/%s/" % suite
            running = set()
            for kind, program, args in events:
                if tree not in program:
                    continue
                if kind == "start":
                    running.add(args)
                    if "EngineZone.Four" in args or any("EngineZone.Four" in a for a in running):
                        self.assertEqual(len(running), 1, "%s: %s" % (suite, sorted(running)))
                else:
                    running.discard(args)

    def run_all(self):
        """A real run of every case and the whole run; the log's events, in order."""
        log = os.path.join(self.root, "run.log")
        slots = os.path.join(self.root, "slots.json")
        write(slots, '{"version": {"major": 1, "minor": 0}, "local": [{"engines": [{"id": "0", "slots": 4}], '
                     '"zones_asan": [{"id": "0", "slots": 4}], "zones_release": [{"id": "0", "slots": 4}]}]}')
        subprocess.run(["ctest", "--test-dir", self.run_dir, "-j", "8", "-E", "NOT_BUILT",
                        "--resource-spec-file", slots],
                       env=dict(os.environ, Q7_LOG=log), capture_output=True, check=True)
        with open(log) as f:
            return [line.split(" ", 2) for line in f.read().splitlines()]


if __name__ == "__main__":
    unittest.main()
