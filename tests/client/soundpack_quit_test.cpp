// The real client quitting with "//quit" in the middle of a soundpack attempt, the local
// web server (tools/http_server.py) standing in for the web host and serving every file
// slowly: the files in place when the program ends are recorded, so the next start fetches
// only the rest.
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/driven_client.h"
#include "tests/support/private_display.h"
#include "tests/support/test_support.h"
#include "tests/support/web_server_process.h"

namespace {

using test_support::event_bound_ms;
using test_support::read_file;
using test_support::temp_dir;
using test_support::wait_for_file;
using test_support::write_file;

bool exists(const std::string& path) { return std::filesystem::exists(path); }

TEST(SoundpackQuit, QuittingMidAttemptRecordsWhatWasPlacedAndTheNextStartFetchesTheRest) {
  test_support::private_display display;
  ASSERT_FALSE(display.name.empty());
  setenv("DISPLAY", display.name.c_str(), 1);
  temp_dir home;
  temp_dir web;
  const std::string site = web.file("site");
  std::filesystem::create_directories(site + "/soundpack");
  test_support::web_server_process server(site);
  ASSERT_GT(server.port, 0);
  std::vector<std::string> names;
  std::string list;
  for (int i = 0; i < 20; ++i) {
    names.push_back("f" + std::to_string(100 + i) + ".ogg");
    const std::string content(2000, char('a' + i));
    write_file(site + "/soundpack/" + names.back(), content);
    list += "0123456789abcdef0123 " + std::to_string(content.size()) + " " + names.back() + "\n";
    // Head and first body bytes a byte at a time: a file takes a good part of a second.
    server.set_mode("/soundpack/" + names.back(), "split");
  }
  write_file(site + "/soundpack/file_manifest_audio.txt", list);
  ASSERT_EQ(test_support::run_process({"gzip", "-n", site + "/soundpack/file_manifest_audio.txt"})
                .exit_status,
            0);
  // Made here so the test can watch it from the start; the client takes it as it is.
  const std::string soundpack = home.file(".Quendris/soundpack");
  std::filesystem::create_directories(soundpack);
  chmod(home.file(".Quendris").c_str(), 0700);
  chmod(soundpack.c_str(), 0700);
  test_support::startup_port startup;
  ASSERT_GT(startup.port, 0);

  // Runs the client until the driver has quit it, once the file named has arrived.
  auto run_until = [&](const std::string& arrived) {
    const auto drive = [&] {
      if (!test_support::focus_client_window(startup)) return;
      wait_for_file(soundpack + "/" + arrived, [](const std::string& text) { return !text.empty(); });
      test_support::type_line("//quit");
    };
    const test_support::process_result result = test_support::run_driven(
        {QUENDRIS_EXECUTABLE},
        {"HOME=" + home.path(), "DISPLAY=" + display.name, "QUENDRIS_SERVER_HOST=127.0.0.1",
         "QUENDRIS_WEB_HOST=127.0.0.1", "QUENDRIS_WEB_PORT=" + std::to_string(server.port),
         startup.environment()},
        home.path(), drive);
    return result;
  };

  // Quit once the second file is in place, long before the manifest's 10 s save.
  test_support::process_result result = run_until(names[1]);
  EXPECT_EQ(result.exit_status, 0) << result.output;
  std::vector<std::string> placed;
  for (const std::string& name : names)
    if (exists(soundpack + "/" + name)) placed.push_back(name);
  EXPECT_GE(placed.size(), 2u);
  ASSERT_LT(placed.size(), names.size());
  const std::string manifest = read_file(soundpack + "/update_manifest.lst");
  for (const std::string& name : placed)
    EXPECT_NE(manifest.find(" " + name + "\n"), std::string::npos) << name << "\n" << manifest;

  // The next start fetches the rest, and nothing that was in place again.
  result = run_until(names.back());
  EXPECT_EQ(result.exit_status, 0) << result.output;
  for (const std::string& name : names) EXPECT_TRUE(exists(soundpack + "/" + name)) << name;
  for (const std::string& name : placed)
    EXPECT_EQ(server.request_count("/soundpack/" + name), 1) << name;
}

}  // namespace
