/*
 * Tests the web helpers: finding a URL at a character position in a line of text, launching a
 * browser with a link, checking, starting and booting program images, and building a web session
 * path from a stored login token. The browser cases put a fake browser script first on PATH. The
 * script writes its argument count and first argument to a temporary file, then renames it onto
 * the record file, so a reader sees either no record or a complete one. It also lists its open
 * descriptors beside the record. Each case calls test_support::wait_for_browsers before reading
 * what was recorded. The login token is process-wide state, so every token case sets or clears it
 * before checking.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "foundation/browser.h"
#include "foundation/sha256.h"
#include "foundation/web_link.h"
#include "foundation/web_login_token.h"
#include "tests/support/test_support.h"

namespace {

// One lookup: the text, a zero-based character index into it, and the link expected to cover that
// index.
struct link_case {
  const char* text;
  int position;
  const char* link;  // null: no link
};

// The cases separate parentheses inside the URL from those around it (indices 5..31 are the link,
// 4 and 32 are the outer brackets). They also cover a trailing period, e-mail addresses, bare
// domains refused for a five-letter or capitalised suffix, ports with a leading zero or no digits,
// doubled dots, dotless hosts even with a scheme, brackets and quotes around a link, a scheme
// glued to a preceding letter, and positions at or past the end or negative.
TEST(WebLink, FindAtPosition) {
  const link_case cases[] = {
      {"see (http://x.org/wiki/Foo_(bar)) now", 5, "http://x.org/wiki/Foo_(bar)"},
      {"see (http://x.org/wiki/Foo_(bar)) now", 28, "http://x.org/wiki/Foo_(bar)"},
      {"see (http://x.org/wiki/Foo_(bar)) now", 31, "http://x.org/wiki/Foo_(bar)"},
      {"see (http://x.org/wiki/Foo_(bar)) now", 4, nullptr},   // the outer "("
      {"see (http://x.org/wiki/Foo_(bar)) now", 32, nullptr},  // the outer ")"
      {"Visit www.quendris.com.", 8, "www.quendris.com"},
      {"Visit www.quendris.com.", 22, nullptr},
      {"mail bob@example.com now", 10, nullptr},
      {"mail @example.com now", 10, nullptr},
      {"go to example.com now", 8, "example.com"},
      {"go to example.co.uk/x now", 8, "example.co.uk/x"},
      {"go to example.abcde now", 8, nullptr},
      {"go to Example.COM now", 8, nullptr},
      {"at host.example.org:8080/path/x ok", 3, "host.example.org:8080/path/x"},
      {"at host.example.org:8080 ok", 22, "host.example.org:8080"},
      {"at host.example.org:080/x ok", 3, nullptr},
      {"at host.example.org:/x ok", 3, nullptr},
      {"bad..example.com", 0, nullptr},
      {"one two", 3, nullptr},   // the blank
      {"nodots here", 1, nullptr},
      {"http://localhost/x", 3, nullptr},
      {"[www.x.org]", 3, "www.x.org"},
      {"{https://a.b/c?d=1},", 5, "https://a.b/c?d=1"},
      {"x='http://a.b/c'", 5, "http://a.b/c"},
      {"\"ftp://a.b/c\"", 1, "ftp://a.b/c"},
      {"xhttp://a.b/c", 0, nullptr},  // the "x" ends before the scheme starts
      {"short", 5, nullptr},
      {"short", 99, nullptr},
      {"short", -1, nullptr},
  };
  for (const link_case& c : cases) {
    vesk_fixed_string out;
    // Both are primed with -7 so a failed lookup can be shown to leave them untouched.
    int start = -7, end = -7;
    bool found = vesk_find_url_at_position(out, c.text, c.position, &start, &end);
    EXPECT_EQ(found, c.link != nullptr) << c.text << " @" << c.position << " -> " << out.text();
    if (found && c.link) {
      EXPECT_STREQ(out.text(), c.link) << c.text;
      std::string text = c.text;
      // end is inclusive, so the span length is end - start + 1, and the span must reproduce the
      // returned link.
      EXPECT_EQ(text.substr(size_t(start), size_t(end - start + 1)), c.link);
    } else {
      EXPECT_EQ(start, -7);
      EXPECT_EQ(end, -7);
    }
  }
  vesk_fixed_string out;
  // A null text is refused; this call leaves out the start and end pointers.
  EXPECT_FALSE(vesk_find_url_at_position(out, nullptr, 0));
  EXPECT_TRUE(vesk_has_url_scheme("https://x"));
  // Scheme matching is case-sensitive, so an uppercase scheme is not recognised.
  EXPECT_FALSE(vesk_has_url_scheme("HTTP://x"));
  EXPECT_FALSE(vesk_is_url_char('`'));
  // Byte 0xe9 lies above 127 and does not count as a URL character.
  EXPECT_FALSE(vesk_is_url_char(0xe9));
  EXPECT_TRUE(vesk_is_url_char('#'));
}

// A fake "firefox" on PATH that records its arguments and the descriptors it inherited;
// the variables a case sets go back to what they were when it ends.
class Browser : public ::testing::Test {
protected:
  // PATH is replaced so only the fake script and the system directories are searched, and RECORD
  // tells the script where to write.
  void SetUp() override {
    std::string bin = dir.file("bin");
    mkdir(bin.c_str(), 0700);
    std::string script = bin + "/firefox";
    test_support::write_file(script,
                             "#!/bin/sh\n"
                             "{ echo \"$#\"; printf '%s' \"$1\"; } > \"$RECORD.tmp\"\n"
                             "ls /proc/self/fd > \"$RECORD.fds\"\n"
                             "mv \"$RECORD.tmp\" \"$RECORD\"\n"
                             "exit \"${FAKE_EXIT:-0}\"\n");
    // The script must be executable, or the launch cannot run it.
    chmod(script.c_str(), 0700);
    setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
    setenv("RECORD", record().c_str(), 1);
  }

  std::string record() const { return dir.file("record"); }

  // Declared before environment, so environment is destroyed first and restores the variables
  // before the directory is removed.
  test_support::temp_dir dir;
  // Restores PATH, RECORD and FAKE_EXIT after each case, since SetUp and the cases change them.
  test_support::saved_environment environment{{"PATH", "RECORD", "FAKE_EXIT"}};
};

// The link holds quotes, command substitution, backquotes, a semicolon, a space and an ampersand.
// A recorded count of 1 plus the exact bytes shows it reached the program as one unexpanded
// argument.
TEST_F(Browser, LinkIsTheOnlyArgumentAndNoShellSeesIt) {
  const std::string link = "http://x.org/a\"$(touch pwned)`id`;b c&d";
  ASSERT_TRUE(vesk_http_fork(link.c_str()));
  ASSERT_EQ(test_support::wait_for_browsers(), 0);
  EXPECT_EQ(test_support::read_file(record()), "1\n" + link);

  ASSERT_TRUE(vesk_http_fork("www.quendris.com/maps?qv"));
  ASSERT_EQ(test_support::wait_for_browsers(), 0);
  EXPECT_EQ(test_support::read_file(record()), "1\nhttp://www.quendris.com/maps?qv");
}

TEST_F(Browser, InheritsNoDescriptorOfOurs) {
  int fd = open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
  ASSERT_GE(fd, 0);
  // Descriptor 57 is left open without close-on-exec; its absence from the child's /proc/self/fd
  // listing shows the launcher closed it.
  ASSERT_EQ(dup2(fd, 57), 57);
  ASSERT_TRUE(vesk_http_fork("https://x.org/"));
  ASSERT_EQ(test_support::wait_for_browsers(), 0);
  // The leading newline lets every entry, the first included, be matched as a whole line.
  std::string fds = "\n" + test_support::read_file(record() + ".fds");
  // Descriptor 0 must still be open, so the launcher does not close everything.
  EXPECT_NE(fds.find("\n0\n"), std::string::npos) << fds;
  EXPECT_EQ(fds.find("\n57\n"), std::string::npos) << fds;
  close(57);
  close(fd);
}

// Refusals happen before anything is started, so no record appears. A nonzero browser exit and a
// failed launch are only logged, and the link itself must never reach the log.
TEST_F(Browser, RefusalsAndFailures) {
  test_support::log_capture log;
  EXPECT_FALSE(vesk_http_fork("-remote http://x.org"));
  EXPECT_FALSE(vesk_http_fork(""));
  EXPECT_FALSE(vesk_http_fork(nullptr));
  // With nothing launched, the reaper reports 0.
  EXPECT_EQ(vesk_http_fork_reap_children(), 0);
  EXPECT_EQ(access(record().c_str(), F_OK), -1);  // nothing was started

  // The fake exits with status 3, which the reaper is expected to log.
  setenv("FAKE_EXIT", "3", 1);
  ASSERT_TRUE(vesk_http_fork("https://x.org/secret-session"));
  ASSERT_EQ(test_support::wait_for_browsers(), 0);

  // With PATH pointing at a missing directory the browser cannot be found, so the logged errno is
  // 2, ENOENT.
  setenv("PATH", dir.file("nowhere").c_str(), 1);
  EXPECT_FALSE(vesk_http_fork("https://x.org/secret-session"));

  std::string logged = log.text();
  EXPECT_NE(logged.find("Error in vesk_http_fork(), refused a link that starts with '-'."),
            std::string::npos);
  EXPECT_NE(logged.find("Error in vesk_http_fork(), NULL or empty link."), std::string::npos);
  EXPECT_NE(logged.find("exited with status 3."), std::string::npos);
  EXPECT_NE(logged.find("vesk_http_fork() failed with errno 2."), std::string::npos);
  EXPECT_EQ(logged.find("secret-session"), std::string::npos);
}

// A file that cannot be opened, or one of 99 bytes, is bad; exactly 100 bytes passes the size
// check.
TEST_F(Browser, ImagesAreCheckedStartedAsGivenAndBooted) {
  test_support::log_capture log;
  std::string image = dir.file("image");
  struct {
    std::string content;  // null-free bytes written to the image; "-" for no file
    bool bad;
    const char* complaint;
  } cases[] = {
      {"-", true, "cannot open image file"},
      {std::string(99, 'x'), true, "is too small to be valid"},
      {std::string(100, 'x'), false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content.size());
    // Removing the image first makes the "-" case a missing file.
    unlink(image.c_str());
    if (c.content != "-") test_support::write_file(image, c.content);
    EXPECT_EQ(vesk_is_boot_file_bad(image.c_str()), c.bad);
    if (c.complaint) {
      EXPECT_NE(log.text().find(c.complaint), std::string::npos);
    }
  }

  // Started as a child in its own session with the arguments as they are, and made
  // executable for its owner only; collected by the reaper.
  test_support::write_file(image, "#!/bin/sh\n"
                                  "read -r _ _ _ _ _ sid _ < /proc/$$/stat\n"
                                  "{ echo \"$#\"; printf '%s|' \"$@\"; echo \"$sid\"; } > "
                                  "\"$RECORD.tmp\"\n"
                                  "mv \"$RECORD.tmp\" \"$RECORD\"\n");
  // Mode 0644 is not executable; after the start the mode is checked to be 0700.
  chmod(image.c_str(), 0644);
  // The script does not record argv[0], so $# is 2. The other two hold shell metacharacters that
  // must arrive unchanged.
  char* argv[] = {const_cast<char*>("image"), const_cast<char*>("a b;$(id)"),
                  const_cast<char*>("`x`"), nullptr};
  ASSERT_TRUE(vesk_fork_exec(image.c_str(), argv));
  // vesk_http_fork_in_system is 1 while the child is outstanding and back to 0 once the reaper has
  // collected it.
  EXPECT_EQ(vesk_http_fork_in_system, 1);
  ASSERT_EQ(test_support::wait_for_browsers(), 0);
  EXPECT_EQ(vesk_http_fork_in_system, 0);
  std::string recorded = test_support::read_file(record());
  // Up to the last '|' are the count and the arguments; after it is the session id the script read
  // from the sixth field of its /proc stat.
  EXPECT_EQ(recorded.substr(0, recorded.rfind('|') + 1), "2\na b;$(id)|`x`|");
  // A session id different from the test's own shows the child was started in a new session.
  EXPECT_NE(atoi(recorded.substr(recorded.rfind('|') + 1).c_str()), getsid(0));
  struct stat st;
  ASSERT_EQ(stat(image.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A missing file fails at the chmod step, and the log names the file with error code 2.
  EXPECT_FALSE(vesk_fork_exec(dir.file("missing").c_str(), argv));
  EXPECT_NE(log.text().find("Error in vesk_fork_exec(), chmod failed.  Return code -1, error code 2. "
                            "Filename: " + dir.file("missing")),
            std::string::npos);
  test_support::write_file(dir.file("not-a-program"), "plain words\n");
  // A file with no interpreter line is not a program, so the call fails at exec; a null argv still
  // gets that far.
  EXPECT_FALSE(vesk_fork_exec(dir.file("not-a-program").c_str(), nullptr));
  EXPECT_NE(log.text().find("Error in vesk_fork_exec(), exec failed."), std::string::npos);
  // Booting replaces the process: a child of the test boots the image.
  unlink(record().c_str());
  // vesk_boot_exec replaces the calling process, so it runs in a forked child; _exit(99) is
  // reached only if it returns.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    vesk_boot_exec(image.c_str(), argv);
    _exit(99);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The count line and the first letter of the first argument are enough to show the image ran
  // with argv.
  EXPECT_EQ(test_support::read_file(record()).substr(0, 3), "2\na");
  // exec fails here with error code 8, ENOEXEC, so the call returns in this process and only logs.
  vesk_boot_exec(dir.file("not-a-program").c_str(), nullptr);  // returns: not a program
  EXPECT_NE(log.text().find("Error in vesk_boot_exec(), exec failed.  Return code -1, error code 8."),
            std::string::npos);
}

TEST(WebLoginToken, StoreAndSessionPath) {
  test_support::log_capture log;
  vesk_fixed_string path;
  // Before any token is stored, no path can be built.
  EXPECT_FALSE(vesk_client_make_web_session_path(path));
  ASSERT_TRUE(vesk_client_set_web_login_token("Arwen", "PUBK3Y", "pr1v4te-k3y"));
  EXPECT_STREQ(vesk_client_get_web_login_name(), "Arwen");

  ASSERT_TRUE(vesk_client_make_web_session_path(path));
  std::string p = path.text();
  // The expected size is 15 for "session/PUBK3Y/", 12 proof characters, '/', 12 nonce characters,
  // '/', and the five-letter name: 46 bytes.
  ASSERT_EQ(p.size(), std::string("session/PUBK3Y/").size() + 12 + 1 + 12 + 1 + 5) << p;
  EXPECT_EQ(p.substr(0, 15), "session/PUBK3Y/");
  std::string proof = p.substr(15, 12);
  std::string nonce = p.substr(28, 12);
  EXPECT_EQ(p.substr(40), "/Arwen");
  // The nonce uses only digits and the letters a to v, the lowercase base-32 alphabet.
  EXPECT_EQ(nonce.find_first_not_of("0123456789abcdefghijklmnopqrstuv"), std::string::npos);
  char hex[65];
  // The proof must equal the first twelve hex digits of SHA-256 over the private key, a colon and
  // the nonce.
  vesk_sha256_hex(hex, ("pr1v4te-k3y:" + nonce).c_str());
  EXPECT_EQ(proof, std::string(hex, 12));

  vesk_fixed_string again;
  ASSERT_TRUE(vesk_client_make_web_session_path(again));
  EXPECT_NE(std::string(again.text()), p);  // a fresh nonce every time

  vesk_fixed_string full;
  full.append(std::string(5980, 'x').c_str());
  // A destination already holding 5980 bytes has no room for the path; a length still of 5980
  // shows a failure appends nothing.
  EXPECT_FALSE(vesk_client_make_web_session_path(full));
  EXPECT_EQ(full.length(), 5980);

  vesk_client_clear_web_login_token();
  EXPECT_STREQ(vesk_client_get_web_login_name(), "");
  // The private key never appears in the log.
  EXPECT_EQ(log.text().find("pr1v4te"), std::string::npos);
}

// Each refused call is preceded by a valid token, and the failure must remove that older token
// too. The refused inputs are an empty private or public key, a null name, a slash in the name,
// and a space or '?' in the public key.
TEST(WebLoginToken, Refusals) {
  test_support::log_capture log;
  const char* refused[][3] = {
      {"Arwen", "PUBK3Y", ""},           {"Arwen", "", "pr1v4te"},
      {nullptr, "PUBK3Y", "pr1v4te"},    {"Ar/wen", "PUBK3Y", "pr1v4te"},
      {"Arwen", "PUB K3Y", "pr1v4te"},   {"Arwen", "PUB?K3Y", "pr1v4te"},
  };
  for (const auto& t : refused) {
    ASSERT_TRUE(vesk_client_set_web_login_token("Old", "OLDKEY", "0ldpr1v"));
    EXPECT_FALSE(vesk_client_set_web_login_token(t[0], t[1], t[2]));
    EXPECT_STREQ(vesk_client_get_web_login_name(), "");  // the old token is gone too
    vesk_fixed_string path;
    EXPECT_FALSE(vesk_client_make_web_session_path(path));
    // On failure the destination stays empty.
    EXPECT_STREQ(path.text(), "");
  }
  // A 6000-byte private key is refused as too long for the token field.
  std::string long_key(6000, 'k');
  EXPECT_FALSE(vesk_client_set_web_login_token("Arwen", "PUBK3Y", long_key.c_str()));
  std::string logged = log.text();
  EXPECT_NE(logged.find("Warning in vesk_client_set_web_login_token(), name or public key holds "
                        "characters not allowed in a web path."),
            std::string::npos);
  EXPECT_NE(logged.find("Warning in vesk_client_set_web_login_token(), token field too long."),
            std::string::npos);
  EXPECT_EQ(logged.find("pr1v4te"), std::string::npos);
  // Neither the private key nor the refused name is echoed into the log.
  EXPECT_EQ(logged.find("Ar/wen"), std::string::npos);
}

}  // namespace
