// The shuffled run of the test programs (scripts/shuffled_tests.sh) on a scratch build
// directory whose test list names small stand-in programs: the job count bounds how many
// run at once, and each program's own result is reported as soon as it ends, whichever
// order they end in.
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

struct stand_in {
  const char* name;
  int exit_status;
};

// A stand-in counts itself into the run under a lock, records how many run with it, and
// holds until every stand-in of the list has started. Started all at once, they all meet,
// so a run of more than the job count shows in the record; started at most the job count
// at a time, the first ones never see the others start, and leave after the hold bound.
std::string stand_in_script(const std::string& dir, int total, int exit_status) {
  return "#!/bin/bash\n"
         "cd '" + dir + "'\n"
         "exec 9>>lock\n"
         "count() { local n; n=$(cat \"$1\" 2>/dev/null); echo \"${n:-0}\"; }\n"
         "flock 9\n"
         "echo $(($(count started) + 1)) >started\n"
         "echo $(($(count running) + 1)) >running\n"
         "cat running >>seen\n"
         "flock -u 9\n"
         "end=$((SECONDS + 5))\n"
         "while ((SECONDS < end)); do\n"
         "  flock 9; started=$(count started); flock -u 9\n"
         "  ((started < " + std::to_string(total) + ")) || break\n"
         "  sleep 0.02\n"
         "done\n"
         "flock 9\n"
         "echo $(($(count running) - 1)) >running\n"
         "flock -u 9\n"
         "exit " + std::to_string(exit_status) + "\n";
}

// A scratch build directory whose test list names the given stand-in scripts.
void write_test_list(const test_support::temp_dir& scratch,
                     const std::vector<std::pair<std::string, std::string>>& scripts) {
  std::string ctest_file;
  for (const auto& [name, script] : scripts) {
    const std::string path = scratch.file(name);
    test_support::write_file(path, script);
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
    ctest_file += "add_test(" + name + " \"" + path + "\")\n" +
                  "set_tests_properties(" + name + " PROPERTIES LABELS \"core\")\n";
  }
  test_support::write_file(scratch.file("CTestTestfile.cmake"), ctest_file);
}

TEST(ShuffledTests, NoMoreProgramsRunAtOnceThanTheJobCountAndEachResultIsReported) {
  const stand_in programs[] = {{"first_tests", 0}, {"second_tests", 0}, {"failing_tests", 3},
                               {"fourth_tests", 0}};
  const int total = int(std::size(programs));
  test_support::temp_dir scratch;
  std::vector<std::pair<std::string, std::string>> scripts;
  for (const stand_in& p : programs)
    scripts.emplace_back(p.name, stand_in_script(scratch.path(), total, p.exit_status));
  write_test_list(scratch, scripts);

  const test_support::process_result run = test_support::run_process(
      {"bash", std::string(QUENDRIS_SOURCE_TREE) + "/scripts/shuffled_tests.sh", scratch.path(),
       "core"},
      {"CMAKE_BUILD_PARALLEL_LEVEL=2"});

  std::vector<int> seen;
  for (const std::string& line : test_support::read_complete_lines(scratch.file("seen")))
    seen.push_back(std::stoi(line));
  ASSERT_EQ(int(seen.size()), total) << run.output;
  EXPECT_LE(*std::max_element(seen.begin(), seen.end()), 2) << run.output;

  EXPECT_EQ(run.exit_status, 1) << run.output;
  for (const stand_in& p : programs) {
    const std::string verdict = p.exit_status == 0 ? " passed as one shuffled process"
                                                   : " FAILED as one shuffled process";
    EXPECT_EQ(test_support::occurrences(run.output, p.name + verdict), 1u) << run.output;
  }
}

// A program's verdict is printed when it ends, not when the run ends: the second program
// ends only once the first one's verdict stands in the run's output.
TEST(ShuffledTests, EachVerdictIsPrintedAsItsProgramEnds) {
  test_support::temp_dir scratch;
  const std::string output = scratch.file("output");
  write_test_list(scratch,
                  {{"early_tests", "#!/bin/sh\nexit 0\n"},
                   {"late_tests", "#!/bin/bash\n"
                                  "end=$((SECONDS + 60))\n"
                                  "until grep -q 'early_tests passed' '" + output + "'; do\n"
                                  "  ((SECONDS < end)) || exit 1\n"
                                  "  sleep 0.02\n"
                                  "done\n"}});

  const test_support::process_result run = test_support::run_process(
      {"bash", "-c", "bash \"$0\" \"$1\" core >\"$2\" 2>&1",
       std::string(QUENDRIS_SOURCE_TREE) + "/scripts/shuffled_tests.sh", scratch.path(), output},
      {"CMAKE_BUILD_PARALLEL_LEVEL=2"});

  const std::string printed = test_support::read_file(output);
  EXPECT_EQ(run.exit_status, 0) << printed;
  const size_t late = printed.find("late_tests passed as one shuffled process");
  ASSERT_NE(late, std::string::npos) << printed;
  EXPECT_LT(printed.find("early_tests passed as one shuffled process"), late) << printed;
}

// A program stopped at the run's bound (timeout's status 124, which the stand-in gives
// itself) has failed no check: its verdict says it was stopped, and the tail shows the case
// it was in. A program that failed says nothing of the bound.
TEST(ShuffledTests, AProgramStoppedAtTheBoundIsSaidToBeStopped) {
  test_support::temp_dir scratch;
  write_test_list(scratch,
                  {{"stopped_tests", "#!/bin/sh\necho '[ RUN      ] Slow.Case'\nexit 124\n"},
                   {"failing_tests", "#!/bin/sh\nexit 3\n"}});

  const test_support::process_result run = test_support::run_process(
      {"bash", std::string(QUENDRIS_SOURCE_TREE) + "/scripts/shuffled_tests.sh", scratch.path(),
       "core"},
      {"CMAKE_BUILD_PARALLEL_LEVEL=2"});

  EXPECT_EQ(run.exit_status, 1) << run.output;
  for (const char* name : {"stopped_tests", "failing_tests"})
    EXPECT_EQ(test_support::occurrences(run.output,
                                        std::string(name) + " FAILED as one shuffled process"),
              1u)
        << run.output;
  EXPECT_NE(run.output.find("stopped_tests had not ended after 1800 s and was stopped"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("[ RUN      ] Slow.Case"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("failing_tests had not ended"), std::string::npos) << run.output;
}

}  // namespace
