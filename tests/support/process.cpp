// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/process.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "platform/host/host_files.h"

// Starts programs in child processes with their output sent to temporary files, and gathers what
// they leave behind. StartProcess forks and prepares the child up to execv, while the parent gets
// a StartedProcess that owns the process id and the names of both files. Wait reaps the child,
// then reads and deletes the files; RunProcess joins the two steps, and the destructor kills and
// reaps a child nobody waited for. Around this stand helpers for files, directory trees, shell
// commands and screen dumps.
extern char** environ;

namespace klv5::test {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::filesystem::path> FilesEndingIn(const std::filesystem::path& dir, const std::string& extension) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  // With `ec` given, a directory that cannot be opened yields an end iterator instead of an
  // exception, so the result is empty.
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    if (e.path().extension() == extension) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

std::string Shell(const std::string& command) {
  std::string out;
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

std::string ShellQuote(const std::string& text) {
  std::string q = "'";
  // A single quote cannot be escaped inside single quotes, so the word is closed, an escaped quote
  // added and the word reopened: it's becomes 'it'\''s'.
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string ReadWritten(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string s;
  char buf[256];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) s.append(buf, n);
  return s;
}

namespace {

// In a new process: a read-only bind mount of `dir` in a mount namespace of its own, and
// where the process may not make one, in a user namespace as well (root there, as the
// process's own user outside). False with errno set when neither can be had.
bool MountReadOnly(const char* dir) {
  if (::unshare(CLONE_NEWNS) != 0) {
    // The ids are read before entering the user namespace; inside it they are unmapped until the
    // maps below are written.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    char map[64];
    const auto put = [](const char* file, const char* text) {
      const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
      if (fd < 0) return false;
      // The kernel takes an id map in a single write, so a short write counts as a failure and is
      // not continued.
      const bool ok = ::write(fd, text, std::strlen(text)) == ssize_t(std::strlen(text));
      ::close(fd);
      return ok;
    };
    // Without privileges, the kernel accepts a gid_map only after setgroups is denied. The result
    // is not checked here, since the gid_map write then fails.
    put("/proc/self/setgroups", "deny");
    // One id is mapped: for user 1000 the line is "0 1000 1", root inside and 1000 outside.
    std::snprintf(map, sizeof map, "0 %u 1\n", unsigned(uid));
    if (!put("/proc/self/uid_map", map)) return false;
    std::snprintf(map, sizeof map, "0 %u 1\n", unsigned(gid));
    if (!put("/proc/self/gid_map", map)) return false;
  }
  // Mounts may be shared between namespaces; making the whole tree private first keeps the bind
  // mount from spreading back to the system's own.
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  // Binding the directory onto itself makes it a mount point, so the remount below changes this
  // tree alone. The bind itself ignores MS_RDONLY, hence the second step.
  if (::mount(dir, dir, nullptr, MS_BIND, nullptr) != 0) return false;
  // A remount must keep the flags that the mount under it is locked to.
  struct statvfs fs {};
  if (::statvfs(dir, &fs) != 0) return false;
  unsigned long flags = MS_BIND | MS_REMOUNT | MS_RDONLY;
  if (fs.f_flag & ST_NOSUID) flags |= MS_NOSUID;
  if (fs.f_flag & ST_NODEV) flags |= MS_NODEV;
  if (fs.f_flag & ST_NOEXEC) flags |= MS_NOEXEC;
  if (fs.f_flag & ST_NOATIME) flags |= MS_NOATIME;
  if (fs.f_flag & ST_NODIRATIME) flags |= MS_NODIRATIME;
  if (fs.f_flag & ST_RELATIME) flags |= MS_RELATIME;
  return ::mount(nullptr, dir, nullptr, flags, nullptr) == 0;
}

// Says on stderr what failed and why (errno), and ends the process.
[[noreturn]] void ExitSaying(const char* what, int code) {
  // The reason is fetched before the writes, which may change errno.
  const char* reason = std::strerror(errno);
  // Plain write skips stdio, whose buffers in the child are copies of the parent's and must not be
  // flushed twice.
  for (const char* part : {what, ": ", reason, "\n"}) {
    if (::write(2, part, std::strlen(part)) < 0) break;
  }
  ::_exit(code);
}

}  // namespace

bool LinkNamedWithPid(const std::string& target, const std::string& before, pid_t pid, const std::string& after) {
  // Fixed buffers on the stack avoid the allocator, whose lock another thread of the parent may
  // have held at the fork.
  char name[4096];
  char digits[24];
  int n = 0;
  // Digits come out last first: 407 is stored as 7, 0, 4 and copied backwards below. The test on n
  // gives 0 its one digit.
  for (long v = long(pid); v > 0 || n == 0; v /= 10) digits[n++] = char('0' + v % 10);
  // The >= leaves room for the terminating zero, so a name has at most 4095 characters.
  if (before.size() + std::size_t(n) + after.size() >= sizeof name) return false;
  std::size_t at = 0;
  for (char c : before) name[at++] = c;
  while (n > 0) name[at++] = digits[--n];
  for (char c : after) name[at++] = c;
  name[at] = '\0';
  return ::symlink(target.c_str(), name) == 0;
}

StartedProcess StartProcess(const std::string& program, const std::vector<std::string>& args,
                            const std::filesystem::path& workdir, const ProcessOptions& options) {
  // Together with the process id, the counter gives each start its own pair of output files, also
  // when several threads start programs.
  static std::atomic<int> counter{0};
  const auto base = std::filesystem::temp_directory_path() /
                    ("klv5-proc-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  const std::string outPath = base.string() + ".out", errPath = base.string() + ".err";
  // The pointers borrow from `program` and `args`, which stay alive in the child's copy of memory
  // until execv.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Both strings are built before the fork, so that the child need not allocate them.
  const std::string readOnly = options.readOnlyAsRoot.string();
  const std::string noView = "cannot make " + readOnly + " read-only for root (no mount namespace to be had)";
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    // The stream files are opened before the mount, the chdir and the size limit. Their
    // descriptors therefore stay writable even if the read-only view covers their directory.
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (!readOnly.empty() && ::geteuid() == 0 && !MountReadOnly(readOnly.c_str()))
      ExitSaying(noView.c_str(), kNoReadOnlyView);
    // This must follow the mount: a working directory entered earlier would still refer to the
    // writable tree under it. A relative `program` is looked up from here too.
    if (::chdir(workdir.c_str()) != 0) ::_exit(126);
    // An ignored signal stays ignored across execv. The limit covers the captured stdout and
    // stderr files as well.
    if (options.fileSizeLimit >= 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      rlimit limit{rlim_t(options.fileSizeLimit), rlim_t(options.fileSizeLimit)};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // putenv keeps the pointer rather than a copy; the strings last until execv replaces the
    // process.
    for (const std::string& e : options.environment) ::putenv(const_cast<char*>(e.c_str()));
    // execv keeps the process id, so the id passed here is the program's. Relative names resolve
    // in `workdir` by now.
    if (options.beforeStart) options.beforeStart(::getpid());
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  // When fork fails, pid is -1 and Wait returns a default result with exit code -1.
  return StartedProcess(pid, outPath, errPath);
}

// The source is left with -1, so its destructor does not kill the process that has moved on.
StartedProcess::StartedProcess(StartedProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), outPath_(std::move(other.outPath_)), errPath_(std::move(other.errPath_)) {}

StartedProcess::~StartedProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    // Waiting after the kill reaps the child and removes its output files.
    Wait();
  }
}

ProcessResult StartedProcess::Wait(double timeLimitSeconds) {
  ProcessResult r;
  // Covers a failed fork, a moved-from object and a second Wait.
  if (pid_ <= 0) return r;
  int status = 0;
  if (timeLimitSeconds > 0) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeLimitSeconds);
    // waitpid returns 0 only while the child still runs, so both an exit and an error end the
    // polling.
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > until) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        r.timedOut = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  } else {
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
  }
  // Once reaped, the id may be given to another process; clearing it keeps the destructor from
  // killing that one.
  pid_ = -1;
  // An exit with 5 gives 5; a death by SIGKILL, signal 9, gives 128 + 9 = 137.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
  r.out = ReadFile(outPath_);
  r.err = ReadFile(errPath_);
  std::filesystem::remove(outPath_);
  std::filesystem::remove(errPath_);
  return r;
}

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& workdir, const ProcessOptions& options) {
  return StartProcess(program, args, workdir, options).Wait(options.timeLimitSeconds);
}

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& workdir, long fileSizeLimit, double timeLimitSeconds) {
  ProcessOptions options;
  options.fileSizeLimit = fileSizeLimit;
  options.timeLimitSeconds = timeLimitSeconds;
  return RunProcess(program, args, workdir, options);
}

std::vector<std::filesystem::path> ContentFilesIn(const std::filesystem::path& dir, pid_t pid) {
  // The dash after the id keeps process 12 from matching the files of process 123.
  const std::string prefix = "klv5-" + (pid > 0 ? std::to_string(pid) + "-" : std::string());
  std::vector<std::filesystem::path> found;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(prefix, 0) == 0 && e.path().extension() == ".tmp") found.push_back(e.path());
  }
  return found;
}

std::vector<std::filesystem::path> ContentFilesOf(pid_t pid) {
  std::vector<std::filesystem::path> found = ContentFilesIn(RuntimeDirectory(), pid);
  // When both are the same directory, a second pass would list each file twice.
  if (RuntimeDirectory() != std::filesystem::temp_directory_path()) {
    for (const auto& f : ContentFilesIn(std::filesystem::temp_directory_path(), pid)) found.push_back(f);
  }
  return found;
}

void MakeTreeReadOnly(const std::filesystem::path& dir, bool readOnly) {
  namespace fs = std::filesystem;
  const auto change = [&](const fs::path& p) {
    // The two directions differ: removing takes the write bit from owner, group and others, while
    // adding returns it to the owner alone.
    const fs::perms write =
        fs::perms::owner_write | (readOnly ? fs::perms::group_write | fs::perms::others_write : fs::perms::none);
    fs::permissions(p, write, readOnly ? fs::perm_options::remove : fs::perm_options::add);
  };
  if (!readOnly) change(dir);
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    // Changing permissions follows a symbolic link, which could reach a file outside the tree.
    if (!e.is_symlink()) change(e.path());
  }
  if (readOnly) change(dir);
}

std::string TreeListing(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  std::vector<std::string> lines;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    struct stat st {};
    ::lstat(e.path().c_str(), &st);
    lines.push_back(fs::relative(e.path(), dir).string() + " " + std::to_string(st.st_size) + " " +
                    std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec));
  }
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

TempDir::TempDir(const std::string& tag) {
  static std::atomic<int> counter{0};
  path_ = std::filesystem::temp_directory_path() /
          ("klv5-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  // Process ids are reused, so an earlier run that was cut short may have left a directory of this
  // name.
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // A test may have made the directory read-only, which would block removing its entries. This
  // restores path_ alone, not folders below it. The error code keeps both calls from throwing file
  // system errors out of the destructor.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string DumpRow(const std::string& dump, int row) {
  std::istringstream in(dump);
  std::string line;
  // Reading `row` lines leaves the wanted one in `line`; a dump with fewer rows gives an empty
  // string.
  for (int i = 0; i < row; ++i) {
    if (!std::getline(in, line)) return {};
  }
  const auto last = line.find_last_not_of(' ');
  return last == std::string::npos ? std::string() : line.substr(0, last + 1);
}

int DumpAttribute(const std::string& dump, int col, int row) {
  std::istringstream in(dump);
  std::string line;
  for (int i = 0; i < 26 + row; ++i) {
    if (!std::getline(in, line)) return -1;
  }
  if (line.size() < std::size_t(col) * 2) return -1;
  // Each column takes two hex digits: column 3 is at offsets 4 and 5, and "1F" there gives 31. The
  // check above needs 6 characters for it.
  return std::stoi(line.substr(std::size_t(col - 1) * 2, 2), nullptr, 16);
}

}  // namespace klv5::test
