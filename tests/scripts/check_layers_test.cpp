// The layering check (scripts/check_layers.sh) on a scratch copy of the tree with one
// include planted at the top of a source: our headers named in "" or in <> that point up or
// across the layers, toolkit headers where none may be, and includes the check cannot read
// are each reported on their line; lower layers and system headers pass.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Copies the sources, headers and CMake lists the check reads, and the check itself.
void copy_tree(const fs::path& to) {
  const fs::path root = QUENDRIS_SOURCE_TREE;
  fs::create_directories(to / "scripts");
  fs::copy_file(root / "scripts/check_layers.sh", to / "scripts/check_layers.sh");
  for (const char* folder : {"foundation", "net", "sound", "display", "client", "app", "tests",
                             "bench"}) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / folder)) {
      const fs::path& path = entry.path();
      const bool read = path.extension() == ".cpp" || path.extension() == ".h" ||
                        path.filename() == "CMakeLists.txt";
      if (!entry.is_regular_file() || !read) continue;
      const fs::path target = to / fs::relative(path, root);
      fs::create_directories(target.parent_path());
      fs::copy_file(path, target);
    }
  }
}

struct planted {
  const char* file;    // relative to the top of the tree; null plants nothing
  const char* line;
  const char* report;  // the check's line for it after "file:1: ", or null when it passes
};

// The check's exit status and output on a copy of the tree with the line planted.
test_support::process_result check_with(const planted& p) {
  test_support::temp_dir scratch;
  copy_tree(scratch.path());
  if (p.file) {
    const std::string path = scratch.file(p.file);
    test_support::write_file(path, std::string(p.line) + "\n" + test_support::read_file(path));
  }
  return test_support::run_process({"bash", scratch.file("scripts/check_layers.sh")});
}

TEST(LayerCheck, EachIncludeThatBreaksTheRuleIsReportedOnItsLine) {
  const planted cases[] = {
      {"net/dns.cpp", "#include <client/session.h>",
       "net includes <client/session.h> (a header of client_core, which net may not use)"},
      {"net/dns.cpp", "#include \"client/session.h\"",
       "net includes client/session.h (a header of client_core, which net may not use)"},
      {"net/dns.cpp", "#  include   <sound/mixer.h>  // spaced, with a comment",
       "net includes <sound/mixer.h> (a header of sound, which net may not use)"},
      {"net/dns.cpp", "#include_next <display/automap_window.h>",
       "net includes <display/automap_window.h> (a header of display, which net may not use)"},
      {"net/dns.cpp", "#include <app/main.h>",
       "net includes <app/main.h> (a header of app, which net may not use)"},
      {"foundation/log.cpp", "#include <net/dns.h>",
       "foundation includes <net/dns.h> (a header of net, which foundation may not use)"},
      {"display/automap_window_model.cpp", "#include <display/automap_window.h>",
       "display_model includes <display/automap_window.h> (a header of display, which "
       "display_model may not use)"},
      {"tests/net/dns_test.cpp", "#include <client/session.h>",
       "the test program includes <client/session.h> (a header of client_core, which the "
       "test program may not use)"},
      {"net/dns.cpp", "#include <foundation/../client/session.h>",
       "net includes <foundation/../client/session.h> (not a header of a library folder: "
       "name it from the top)"},
      {"net/dns.cpp", "#include SOME_MACRO",
       "net has an include the check cannot read (SOME_MACRO): name the header in \"\" from "
       "the top"},
      {"net/dns.cpp", "#include <wx/frame.h>",
       "net includes <wx/frame.h> (the toolkit, which net may not use)"},
  };
  for (const planted& p : cases) {
    SCOPED_TRACE(p.line);
    const test_support::process_result result = check_with(p);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.output, std::string(p.file) + ":1: " + p.report +
                                 "\ncheck_layers: 1 include(s) break the layer rule\n");
  }
}

TEST(LayerCheck, LowerLayersAndSystemHeadersPass) {
  const planted cases[] = {
      {nullptr, "", nullptr},
      {"net/dns.cpp", "#include <foundation/log.h>", nullptr},
      {"net/dns.cpp", "#include \"foundation/log.h\"", nullptr},
      {"client/session.cpp", "#include <net/dns.h>", nullptr},
      {"net/dns.cpp", "#include <sys/socket.h>", nullptr},
  };
  for (const planted& p : cases) {
    SCOPED_TRACE(p.line);
    const test_support::process_result result = check_with(p);
    EXPECT_EQ(result.exit_status, 0) << result.output;
    EXPECT_NE(result.output.find("every include follows the layer rule"), std::string::npos);
  }
}

}  // namespace
