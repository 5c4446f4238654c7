// Helpers shared by the test programs: temporary directories and files, reading the debug
// logfile and running a child process.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace test_support {

// The bound of a wait for an event that involves a real peer (a server, a client, a
// browser process): it only keeps a broken run from hanging, and is generous because the
// peers share a loaded machine. A wait that sees its event returns at once.
constexpr int event_bound_ms = 60000;

// Removes the folder and everything in it, links not followed, without a program from PATH
// (a case may have pointed PATH nowhere); folders made unreadable are opened to their owner
// first. True when nothing of it is left.
bool remove_tree(const std::string& path);

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it on destruction;
// a case fails when it cannot be.
class temp_dir {
public:
  temp_dir();
  ~temp_dir();
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;
  const std::string& path() const { return dir; }
  std::string file(const std::string& name) const { return dir + "/" + name; }

private:
  std::string dir;
};

std::string read_file(const std::string& path);
// Lower-case hexadecimal digits of the bytes, two per byte, no separators.
std::string to_hex(const std::string& bytes);
// The complete lines of a file another process may still be writing: a last line without
// its "\n" is left out.
std::vector<std::string> read_complete_lines(const std::string& path);
void write_file(const std::string& path, const std::string& content);
// Comment lines ("#" and filler) of n bytes in all (n is 0 or above 1), none longer than
// 1,000 bytes: what brings a list or a manifest to a size without a name or a record.
std::string comment_lines(size_t n);
// The running processes whose command line or environment names the folder, one line each
// ("pid: command line", its arguments parted by blanks): what a case started from below
// it, or with its files in it, and left running.
std::string processes_naming(const std::string& folder);

// The environment variables named, as they were at construction: on destruction each is
// set back to its value, or removed when it had none, whatever was set in between.
class saved_environment {
public:
  explicit saved_environment(const std::vector<std::string>& names);
  ~saved_environment();
  saved_environment(const saved_environment&) = delete;
  saved_environment& operator=(const saved_environment&) = delete;

private:
  struct variable {
    std::string name;
    bool set = false;
    std::string value;
  };
  std::vector<variable> saved;
};

// How many entries a directory holds besides "." and "..", or -1 when it cannot be opened.
int count_entries(const std::string& path);

// The bytes the reads of this process's threads (those ended included) have returned so
// far, from files, pipes and sockets alike: a count of the work reading costs, whatever the
// page cache held. -1 when the kernel does not tell.
int64_t bytes_read_by_process();

// How many times `piece` stands in `text`, overlapping ones counted.
size_t occurrences(const std::string& text, const std::string& piece);

// Points the client debug logfile at a file in a temporary directory; text() returns what
// has been logged since.
class log_capture {
public:
  log_capture();
  ~log_capture();
  std::string text() const { return read_file(dir.file("log.txt")); }
  std::string path() const { return dir.file("log.txt"); }

private:
  temp_dir dir;
};

// A stand-in "firefox" for the tests of opening web pages, in a directory of its own that
// put_on_path() puts first on PATH. Once installed it records the one argument it is
// started with in record(), whole: the file is complete as soon as it is there. PATH goes
// back to what it was on destruction.
class stand_in_browser {
public:
  stand_in_browser();
  ~stand_in_browser();
  stand_in_browser(const stand_in_browser&) = delete;
  stand_in_browser& operator=(const stand_in_browser&) = delete;

  void install() const;
  void uninstall() const;
  // PATH becomes the browser's directory, then `rest` (nothing more when it is empty).
  void put_on_path(const std::string& rest) const;
  const std::string& old_path() const { return saved_path; }
  std::string record() const { return dir.file("record"); }

private:
  temp_dir dir;
  std::string bin;
  std::string saved_path;
};

// Collects the browser processes the client started, waiting at most ten seconds for them
// to end; returns how many still run.
int wait_for_browsers();

struct process_result {
  int exit_status = -1;   // exit code, or 128 + signal
  std::string output;     // standard output and standard error together
};

// Runs a program with arguments and extra environment entries ("NAME=value"; "NAME="
// with nothing after the "=" removes NAME), in the given working directory. With
// terminate_after_ms above 0 the program gets SIGTERM once that much time has passed, or
// as soon as ready (checked every 20 ms) returns true. The output is read until it closes,
// or for event_bound_ms after the program's end when something the program left running
// holds it open (said at the end of the output).
process_result run_process(const std::vector<std::string>& argv,
                           const std::vector<std::string>& environment = {},
                           const std::string& working_directory = "",
                           int terminate_after_ms = 0,
                           const std::function<bool()>& ready = nullptr);

// Starts a program (looked up in PATH) with its standard output on a pipe and reads the
// first line it writes, without the "\n", into first_line: how a helper server says
// where it listens. Returns the child's pid, or -1 when it could not be started.
pid_t start_reporting_process(const std::vector<std::string>& argv, std::string& first_line);
// The same for a process that holds something (a lock, an open file, its own environment)
// for the test until kill_process lets it go: its standard input is a pipe the test keeps
// open until then, so the process waits for that input to end (python: wait_for_release),
// which it also does when the test program ends however it ends.
pid_t start_holding_process(const std::vector<std::string>& argv, std::string& first_line);
// Python lines that wait for a holding process's release, for at most ten minutes, a
// deadline no test comes near, in case the test's end of the pipe outlives the test.
constexpr const char* wait_for_release =
    "import select, sys\nselect.select([sys.stdin], [], [], 600)\n";

// Runs work on a thread of its own and waits for it to return, at most ms. Work still
// held by a FIFO at fifo when the bound has passed (an open, a read or a write that waits
// for the other end) is let go: the FIFO is opened at both ends, its writing end closed
// again at once, so a reader sees its end and a writer has a reader until work returns.
// A test of work that must never wait on the FIFO thus fails rather than hangs. True when
// work returned within the bound.
bool returns_without_waiting_on(const std::string& fifo, const std::function<void()>& work,
                                int ms = event_bound_ms);

// The Python interpreter that runs the test peers and scripts, as a path: the interpreter
// itself, never a version manager's launcher in PATH (pyenv's shim costs seconds per start
// on a loaded machine, enough for the end-to-end cases to miss their deadlines). Found at
// the first call: the one the build was configured with when it runs for this user, else
// the one "python3" on PATH stands for (a build made by another user may name one in that
// user's home, closed to others). When none runs, the configured one, and python_trouble()
// says why.
const char* python();
// Why no interpreter runs, each tried named with its error; empty when python() runs.
const std::string& python_trouble();

// Fails the case at once with why the local server of the kind ("game", "web"), started
// as command, named no port: no interpreter that runs (python_trouble), or what the
// command said on the test's standard error, above.
void report_no_start(const std::string& kind, const std::string& command);

// Kills a child started above with SIGKILL and waits for it, letting a holding process go
// first; nothing for a pid below 1.
void kill_process(pid_t pid);

// Runs step() every 2 ms until it returns true: at most `passes` times when passes is above
// 0, otherwise until a minute of wall time has gone by. Waiting for a peer by wall time keeps
// a test from failing on a loaded machine; success returns at once. True when step() held.
bool repeat_until(const std::function<bool()>& step, int passes = 0);

}  // namespace test_support
