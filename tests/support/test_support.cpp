#include "tests/support/test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <future>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "foundation/browser.h"
#include "foundation/logfile.h"

namespace test_support {

temp_dir::temp_dir() {
  const char* base = getenv("TMPDIR");
  // mkdtemp replaces the XXXXXX in place, so the pattern is copied into a writable NUL-terminated
  // buffer; an empty TMPDIR counts as unset.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/quendris-test-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) ADD_FAILURE() << "mkdtemp failed: " << strerror(errno);
  dir = buffer.data();
}

temp_dir::~temp_dir() {
  if (!dir.empty() && !remove_tree(dir)) ADD_FAILURE() << "cannot remove " << dir;
}

namespace {

// Opens the folder and every folder below it to its owner; links are not followed.
void open_folders(const std::filesystem::path& folder) {
  std::error_code ignored;
  // The error_code overloads keep a failure here from throwing; perm_options::add keeps the bits
  // the folder already has.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  for (std::filesystem::directory_iterator entry(folder, ignored), end; entry != end;
       entry.increment(ignored)) {
    // symlink_status rather than status, so a link to a directory is never descended into.
    if (entry->symlink_status(ignored).type() == std::filesystem::file_type::directory)
      open_folders(entry->path());
  }
}

}  // namespace

bool remove_tree(const std::string& path) {
  std::error_code failed;
  // The first pass leaves permissions alone; only when it fails, for instance on a folder without
  // owner write or search, are folders opened and removal tried once more.
  std::filesystem::remove_all(path, failed);
  if (!failed) return true;
  std::error_code ignored;
  // Only a real directory, not a link to one, is opened.
  if (std::filesystem::symlink_status(path, ignored).type() == std::filesystem::file_type::directory)
    open_folders(path);
  failed.clear();
  std::filesystem::remove_all(path, failed);
  return !failed;
}

saved_environment::saved_environment(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    const char* value = getenv(name.c_str());
    // Whether the variable existed is kept apart from its value, so one set to an empty string
    // comes back set, not removed.
    saved.push_back({name, value != nullptr, value ? value : ""});
  }
}

saved_environment::~saved_environment() {
  for (const variable& v : saved) {
    if (v.set) {
      setenv(v.name.c_str(), v.value.c_str(), 1);
    } else {
      unsetenv(v.name.c_str());
    }
  }
}

std::string read_file(const std::string& path) {
  // A file that cannot be opened gives an empty string: streaming from the unopened buffer writes
  // nothing into content.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string to_hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    // High nibble first: the byte 0x3c gives "3c".
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::vector<std::string> read_complete_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::string text = read_file(path);
  for (size_t start = 0;;) {
    // Text after the last newline is dropped: "a\nb" gives {"a"}, while "a\n\n" gives {"a", ""}.
    size_t end = text.find('\n', start);
    if (end == std::string::npos) break;
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

void write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

std::string comment_lines(size_t n) {
  std::string text;
  while (text.size() < n) {
    size_t line = std::min<size_t>(1000, n - text.size());
    // The smallest line, "#\n", takes 2 bytes, so a remainder of exactly 1 could not be filled;
    // this line gives up a byte instead. For n = 1001 the first line takes 999 bytes and "#\n" the
    // last 2.
    if (n - text.size() - line == 1) --line;
    // Each line is "#", line - 2 filler bytes and "\n": exactly line bytes.
    text += "#" + std::string(line - 2, 'p') + "\n";
  }
  return text;
}

std::string processes_naming(const std::string& folder) {
  std::string found;
  std::error_code error;
  // With the error_code form an unreadable /proc yields no entries instead of throwing.
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string pid = entry.path().filename();
    // Only all-digit names in /proc are processes.
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    // cmdline parts arguments with NUL bytes; environ is read only when the command line does not
    // name the folder, and a process whose files cannot be read gives empty text and is left out.
    std::string command = read_file(entry.path() / "cmdline");
    if (command.find(folder) == std::string::npos &&
        read_file(entry.path() / "environ").find(folder) == std::string::npos)
      continue;
    std::replace(command.begin(), command.end(), '\0', ' ');
    found += pid + ": " + command + "\n";
  }
  return found;
}

size_t occurrences(const std::string& text, const std::string& piece) {
  size_t count = 0;
  // The search restarts one byte past each match, so overlaps count: "aa" stands 3 times in
  // "aaaa".
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
    ++count;
  return count;
}

int count_entries(const std::string& path) {
  int count = 0;
  DIR* dir = opendir(path.c_str());
  if (!dir) return -1;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") ++count;
  }
  closedir(dir);
  return count;
}

int64_t bytes_read_by_process() {
  const std::string io = read_file("/proc/self/io");
  const size_t at = io.find("rchar: ");
  // Skips the 7 bytes of "rchar: "; stoll stops at the newline after the number.
  return at == std::string::npos ? -1 : std::stoll(io.substr(at + 7));
}

stand_in_browser::stand_in_browser() : bin(dir.file("bin")) {
  // bin lives inside the temporary directory, so it goes with it; an unset PATH is saved as empty
  // and comes back empty.
  if (mkdir(bin.c_str(), 0700) != 0) ADD_FAILURE() << "mkdir failed: " << strerror(errno);
  const char* path = getenv("PATH");
  saved_path = path ? path : "";
}

stand_in_browser::~stand_in_browser() { setenv("PATH", saved_path.c_str(), 1); }

void stand_in_browser::install() const {
  const std::string script = bin + "/firefox";
  // The argument goes to record.tmp and is then renamed within the same directory, so a reader
  // sees either no record or the whole of it; printf '%s' keeps the argument from being read as a
  // format.
  write_file(script, "#!/bin/sh\nprintf '%s' \"$1\" > \"" + record() + ".tmp\"\nmv \"" +
                         record() + ".tmp\" \"" + record() + "\"\n");
  chmod(script.c_str(), 0700);
}

void stand_in_browser::uninstall() const { unlink((bin + "/firefox").c_str()); }

void stand_in_browser::put_on_path(const std::string& rest) const {
  setenv("PATH", (rest.empty() ? bin : bin + ":" + rest).c_str(), 1);
}

int wait_for_browsers() {
  int running = 0;
  // At most 1000 passes 10 ms apart, about ten seconds; the loop stops as soon as none is left
  // running.
  for (int i = 0; i < 1000 && (running = vesk_http_fork_reap_children()) > 0; ++i) usleep(10000);
  return running;
}

log_capture::log_capture() {
  if (vesk_client_debug_logfile_is_open()) vesk_client_debug_logfile_close();
  vesk_client_set_debug_logfile_name(path().c_str());
}

log_capture::~log_capture() {
  // The destructor body runs before the member temp_dir is destroyed, so the logfile is closed
  // before its directory is removed.
  if (vesk_client_debug_logfile_is_open()) vesk_client_debug_logfile_close();
}

namespace {

// In a child whose exec failed: the reason on its standard error, "<prefix><error>", with
// nothing that allocates (the parent may have threads).
void say_exec_failure(const std::string& prefix) {
  const char* error = strerror(errno);
  // The results are kept only to use write's return values; nothing is done with them.
  const ssize_t ignored[] = {write(2, prefix.data(), prefix.size()),
                             write(2, error, strlen(error)), write(2, "\n", 1)};
  (void)ignored;
}

}  // namespace

process_result run_process(const std::vector<std::string>& argv,
                           const std::vector<std::string>& environment,
                           const std::string& working_directory, int terminate_after_ms,
                           const std::function<bool()>& ready) {
  process_result result;
  // Built before fork, so the child only reads it.
  const std::string cannot_run = "cannot run '" + argv[0] + "': ";
  // Close-on-exec: a program another thread starts meanwhile (a test's xdotool) would
  // otherwise hold the writing end, and the output would not end with the program.
  int pipe_fds[2];
  // Without a pipe the result stays at exit_status -1 and no output.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return result;
  pid_t pid = fork();
  if (pid == 0) {
    // Standard output and error share the writing end, so the output holds both in the order they
    // were written.
    dup2(pipe_fds[1], 1);
    dup2(pipe_fds[1], 2);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    int null_fd = open("/dev/null", O_RDONLY);
    // Standard input is /dev/null, so the program sees the end of input at once rather than the
    // test's own input.
    if (null_fd >= 0) dup2(null_fd, 0);
    for (const std::string& entry : environment) {
      size_t equals = entry.find('=');
      std::string name = entry.substr(0, equals);
      std::string value = entry.substr(equals + 1);
      if (value.empty()) unsetenv(name.c_str());
      else setenv(name.c_str(), value.c_str(), 1);
    }
    // 126 for a working directory it cannot enter, 127 for an exec that fails, as shells use them.
    if (!working_directory.empty() && chdir(working_directory.c_str()) != 0) _exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    say_exec_failure(cannot_run);
    _exit(127);
  }
  // The parent drops its copy of the writing end; otherwise read would never see the end of the
  // output.
  close(pipe_fds[1]);
  auto start = std::chrono::steady_clock::now();
  bool terminated = false;
  // The program's own end, once seen: something it left running may hold its output open,
  // which is read for event_bound_ms more and then given up with a word in the output.
  bool ended = false;
  int status = 0;
  std::chrono::steady_clock::time_point ended_at;
  char buffer[4096];
  for (;;) {
    // Reaped without blocking on each pass; once ended, the final blocking waitpid is skipped.
    if (!ended && waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      ended_at = std::chrono::steady_clock::now();
    }
    // For example, a program that ends but leaves a child holding the pipe is read for 60 s more,
    // then the loop stops with the note.
    if (ended && std::chrono::steady_clock::now() - ended_at >=
                     std::chrono::milliseconds(event_bound_ms)) {
      result.output += "\n[the program ended, but something it left running held its output "
                       "open for " + std::to_string(event_bound_ms / 1000) + " s more]\n";
      break;
    }
    // Checked for the program's end every 100 ms.
    int wait_ms = 100;
    if (terminate_after_ms > 0 && !terminated && !ended) {
      auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now() - start).count();
      // With terminate_after_ms 250 and 180 ms gone, the poll waits 70 ms; with ready given it
      // waits at most 20 ms, so ready is checked that often.
      if (elapsed >= terminate_after_ms) wait_ms = 0;
      else if (terminate_after_ms - elapsed < wait_ms) wait_ms = int(terminate_after_ms - elapsed);
      if (ready) {
        if (ready()) wait_ms = 0;
        else if (wait_ms > 20) wait_ms = 20;
      }
    }
    struct pollfd readable = {pipe_fds[0], POLLIN, 0};
    int ready_fds = poll(&readable, 1, wait_ms);
    if (ready_fds == 0) {
      // A quiet pipe sends SIGTERM at most once, and never after the program has ended.
      if (terminate_after_ms <= 0 || terminated || ended) continue;
      bool time_is_up = std::chrono::steady_clock::now() - start >=
                        std::chrono::milliseconds(terminate_after_ms);
      if (time_is_up || (ready && ready())) {
        kill(pid, SIGTERM);
        terminated = true;
      }
      continue;
    }
    // A poll cut short by a signal is simply repeated.
    if (ready_fds < 0 && errno == EINTR) continue;
    ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
    // 0 means every holder of the writing end has closed it; a read error also ends the loop.
    if (n <= 0) break;
    result.output.append(buffer, size_t(n));
  }
  close(pipe_fds[0]);
  // A program sent SIGTERM is usually reaped here, blocking until it ends.
  if (!ended) waitpid(pid, &status, 0);
  // A program ended by SIGTERM (signal 15) gives 143.
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

namespace {

// The writing ends of the held processes' standard input, by pid (the test's thread only).
std::map<pid_t, int>& held_inputs() {
  // A function-local static, built at first use, so no order of static initialisation matters.
  static std::map<pid_t, int> inputs;
  return inputs;
}

// Starts argv with its standard output on a pipe and reads its first line; with hold, its
// standard input is a pipe whose writing end the test keeps open until kill_process.
pid_t start_process(const std::vector<std::string>& argv, std::string& first_line, bool hold) {
  first_line.clear();
  const std::string cannot_run = "cannot run '" + argv[0] + "': ";
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return -1;
  int in[2] = {-1, -1};
  if (hold && pipe2(in, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return -1;
  }
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    // in[1] is close-on-exec, so after exec only the test holds the writing end and the child's
    // input ends when the test closes it.
    if (hold) dup2(in[0], 0);  // the duplicate is kept across exec
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    say_exec_failure(cannot_run);
    _exit(127);
  }
  close(out[1]);
  if (hold) {
    close(in[0]);
    // Kept for kill_process; when fork failed the writing end is closed here.
    if (pid > 0) held_inputs()[pid] = in[1];
    else close(in[1]);
  }
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') first_line += c;
  close(out[0]);
  return pid;
}

}  // namespace

pid_t start_reporting_process(const std::vector<std::string>& argv, std::string& first_line) {
  return start_process(argv, first_line, false);
}

pid_t start_holding_process(const std::vector<std::string>& argv, std::string& first_line) {
  return start_process(argv, first_line, true);
}

void kill_process(pid_t pid) {
  if (pid <= 0) return;
  const auto held = held_inputs().find(pid);
  if (held != held_inputs().end()) {
    // Closing the held input first lets the process see its input end; SIGKILL follows anyway and
    // the child is reaped.
    close(held->second);
    held_inputs().erase(held);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

bool repeat_until(const std::function<bool()>& step, int passes) {
  // The deadline is used only when passes is 0 or below.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // With passes 5, step runs at most five times, about 10 ms in all.
  for (int i = 0; passes <= 0 || i < passes; ++i) {
    if (step()) return true;
    if (passes <= 0 && std::chrono::steady_clock::now() > deadline) return false;
    usleep(2000);
  }
  return false;
}

bool returns_without_waiting_on(const std::string& fifo, const std::function<void()>& work,
                                int ms) {
  std::promise<void> returned;
  std::future<void> done = returned.get_future();
  // The thread captures by reference; the join below keeps everything it uses alive until it
  // returns.
  std::thread worker([&] {
    work();
    returned.set_value();
  });
  const bool in_time = done.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready;
  int reader = -1;
  if (!in_time) {
    // A non-blocking open for reading succeeds with no writer, and the writing open then finds
    // this reader; closing the writer gives work's reader its end of file, and the reader stays
    // open until the join so work's writer has a reader.
    reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) close(writer);
  }
  // Joined whatever the outcome: the result only says whether work returned within ms.
  worker.join();
  if (reader >= 0) close(reader);
  return in_time;
}

namespace {

struct interpreter {
  std::string path;
  std::string trouble;
};

const interpreter& found_python() {
  static const interpreter found = [] {
    // Starts as the configured path, so python() names something even when no interpreter runs.
    interpreter result{QUENDRIS_PYTHON, ""};
    std::string tried;
    for (const char* candidate : {QUENDRIS_PYTHON, "python3"}) {
      const process_result run =
          run_process({candidate, "-c", "import sys; sys.stdout.write(sys.executable)"});
      // Accepted only when it exits with 0 and prints an absolute path (rfind at 0 tests for a
      // leading '/').
      if (run.exit_status == 0 && run.output.rfind('/', 0) == 0) {
        result.path = run.output;
        return result;
      }
      std::string said = run.output;
      while (!said.empty() && said.back() == '\n') said.pop_back();
      // run_process says "cannot run '<candidate>': <error>" when the exec fails.
      tried += "; " + (said.rfind("cannot run", 0) == 0
                           ? said
                           : "'" + std::string(candidate) + "' " +
                                 (said.empty() ? "ended with status " +
                                                     std::to_string(run.exit_status)
                                               : "said: " + said));
    }
    // For example: "no Python interpreter runs for this user; cannot run 'python3': No such file
    // or directory".
    result.trouble = "no Python interpreter runs for this user" + tried;
    return result;
  }();
  return found;
}

}  // namespace

// The pointer stays valid because the static it points into lasts until the program ends.
const char* python() { return found_python().path.c_str(); }

void report_no_start(const std::string& kind, const std::string& command) {
  // An empty python_trouble means an interpreter ran, so the server's own error output is what to
  // read.
  ADD_FAILURE() << "the local " << kind << " server did not start: '" << command << "' "
                << (python_trouble().empty()
                        ? "ended without naming its port; its error output is above"
                        : "cannot run: " + python_trouble());
}

const std::string& python_trouble() { return found_python().trouble; }

}  // namespace test_support
