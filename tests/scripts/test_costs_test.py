#!/usr/bin/env python3
"""The cost table written from logs of whole runs: which times it keeps, and in which column."""
import importlib.machinery
import importlib.util
import os
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "test-costs")
loader = importlib.machinery.SourceFileLoader("test_costs", SCRIPT)
spec = importlib.util.spec_from_loader("test_costs", loader)
test_costs = importlib.util.module_from_spec(spec)
loader.exec_module(test_costs)

LOG = """\
== tests (asan)
Test project /tmp/c/build/asan
      Start 12: EngineA.Long
 1/5 Test   #12: EngineA.Long .......................   Passed   40.25 sec
 2/5 Test    #3: Short.Case ...............   Passed    0.21 sec
 3/5 Test  #118: Param/Suite.Case/0 ........***Failed    2.50 sec
 4/5 Test  #140: Hidraw.Kernel ..............***Skipped   9.00 sec
 5/5 Test  #141: OnlyAsan.Slow ..............   Passed    1.00 sec
Total Test time (real) = 50.00 sec
== tests (release)
Test project /tmp/c/build/release
 1/3 Test   #12: EngineA.Long .......................   Passed   30.04 sec
 2/3 Test    #3: Short.Case ...............   Passed    1.50 sec
 3/3 Test  #118: Param/Suite.Case/0 ........   Passed    0.70 sec
Test project /tmp/c/build/tsan
 1/1 Test   #12: EngineA.Long .......................   Passed   99.00 sec
"""


def table_of(*logs):
    paths = []
    with tempfile.TemporaryDirectory() as folder:
        for index, text in enumerate(logs):
            path = os.path.join(folder, "run%d.log" % index)
            with open(path, "w") as out:
                out.write(text)
            paths.append(path)
        lines = test_costs.table_lines(test_costs.read_times(paths))
    return [line for line in lines if not line.startswith("#")]


class TestCostsTest(unittest.TestCase):
    def test_each_suite_has_its_column_and_the_longest_comes_first(self):
        # The tsan run's time is not taken for another suite's; a skipped test's time is none;
        # a failed test's time counts; a test short in one suite keeps that suite's time, and the
        # order is by the longer of the two.
        self.assertEqual(table_of(LOG), [
            "40.2 30.0 EngineA.Long",
            "2.5 0.7 Param/Suite.Case/0",
            "0.2 1.5 Short.Case",
            "1.0 - OnlyAsan.Slow",
        ])

    def test_a_test_seen_in_two_runs_keeps_its_longest_time(self):
        again = LOG.replace("40.25 sec", "12.00 sec").replace("30.04 sec", "33.00 sec")
        self.assertEqual(table_of(LOG, again)[0], "40.2 33.0 EngineA.Long")

    def test_the_run_of_both_trees_names_each_tests_suite(self):
        # scripts/test's one run of both trees; the whole-program runs are no suite's.
        both = "Test project /x/build/suites\n" \
               " 1/4 Test #12: asan/EngineA.Long ....   Passed   40.25 sec\n" \
               " 2/4 Test #9300: release/EngineA.Long ...   Passed   30.04 sec\n" \
               " 3/4 Test #9: release/Short.Case ..***Failed    1.50 sec\n" \
               " 4/4 Test #9900: whole/test_core ...   Passed   20.00 sec\n"
        self.assertEqual(table_of(both), ["40.2 30.0 EngineA.Long", "- 1.5 Short.Case"])

    def test_tests_short_in_every_suite_are_left_out(self):
        short = "Test project /x/build/asan\n 1/1 Test #1: Quick.One ...   Passed    0.99 sec\n" \
                "Test project /x/build/release\n 1/1 Test #1: Quick.One ...   Passed    0.40 sec\n"
        self.assertEqual(table_of(short), [])


if __name__ == "__main__":
    unittest.main()
