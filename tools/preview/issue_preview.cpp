// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/preview/issue_preview.h"

#include <stdlib.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>

#include "platform/host/host_child_process.h"
#include "platform/host/host_files.h"
#include "platform/host/host_temporary_folder.h"
#include "tools/assemble/issue_build.h"
#include "tools/inspect/issue_files.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;

void Say(const std::string& message) { std::fprintf(stderr, "klvpack: %s\n", message.c_str()); }

// Whether the reader shows the PC's screen on this terminal: --display=terminal, or no
// display named and no desktop to open a window on (the reader's own choice then).
bool ReaderInTerminal(const std::vector<std::string>& readerArgs) {
  std::string display;
  for (const std::string& a : readerArgs)
    if (a.rfind("--display=", 0) == 0) display = a.substr(10);
  if (!display.empty()) return display == "terminal";
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return !(x && *x) && !(wayland && *wayland);
}

// A message while the reader draws the PC's screen on the same terminal: in the terminal's
// title, and on its last line when that lies below the PC's 25 rows, the cursor and the pen
// saved and restored around it, so that the screen stays as the reader drew it.
void SayOverReader(const std::string& message) {
  const std::string line = "klvpack: " + message;
  std::string out = "\x1b]2;" + line.substr(0, 200) + "\x07";
  winsize ws{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 25 && ws.ws_col > 0) {
    // Cut to the width in characters, not bytes of UTF-8.
    std::string shown;
    int columns = 0;
    for (std::size_t i = 0; i < line.size() && columns < ws.ws_col; ++i) {
      shown += line[i];
      if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++columns;
      while (i + 1 < line.size() && (static_cast<unsigned char>(line[i + 1]) & 0xC0) == 0x80) shown += line[++i];
    }
    out +=
        "\x1b"
        "7\x1b[" +
        std::to_string(ws.ws_row) + ";1H\x1b[0m\x1b[2K" + shown +
        "\x1b"
        "8";
  }
  // One write, so that it does not land inside a frame the reader is writing.
  if (::write(STDERR_FILENO, out.data(), out.size()) < 0) return;
}

bool Executable(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

// Every directory under the sources, watched for files written, moved in or removed.
class SourceWatch {
 public:
  explicit SourceWatch(const std::string& dir) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    Add(dir);
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (ec) break;
      if (it->is_directory(ec)) Add(it->path().string());
    }
  }
  ~SourceWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }
  // Reads the events waiting; true when one changed a source. New directories are watched.
  bool Drain() {
    bool changed = false;
    alignas(inotify_event) char buffer[8192];
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        if ((e->mask & IN_ISDIR) && (e->mask & (IN_CREATE | IN_MOVED_TO)) && e->len) {
          for (const auto& [wd, path] : dirs_)
            if (wd == e->wd) {
              Add((fs::path(path) / e->name).string());
              break;
            }
        }
        if (!(e->mask & IN_ISDIR)) changed = true;
        at += ssize_t(sizeof(inotify_event) + e->len);
      }
    }
    return changed;
  }

 private:
  void Add(const std::string& dir) {
    const int wd =
        ::inotify_add_watch(fd_, dir.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM);
    if (wd >= 0) dirs_.push_back({wd, dir});
  }

  int fd_;
  std::vector<std::pair<int, std::string>> dirs_;
};

// Builds the sources into `issueDir`; the warnings go to stderr, or, over the reader, the
// first of them in one message.
bool BuildInto(const std::string& sourceDir, const std::string& issueDir, std::string* error, bool overReader = false) {
  auto issue = BuildIssue(sourceDir, error);
  if (!issue) return false;
  if (overReader && !issue->warnings.empty()) {
    const std::size_t more = issue->warnings.size() - 1;
    SayOverReader("warning: " + issue->warnings.front() +
                  (more ? " (and " + std::to_string(more) + " more: klvpack build says them all)" : ""));
  } else {
    for (const std::string& w : issue->warnings) Say("warning: " + w);
  }
  return WriteBuiltIssue(*issue, issueDir, error);
}

std::string ReadTrail(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  if (!ReadWholeFile(path, bytes)) return "";
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

std::string FindReader() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && Executable(self.parent_path() / "klv5")) return (self.parent_path() / "klv5").string();
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && Executable(fs::path(dir) / "klv5")) return (fs::path(dir) / "klv5").string();
  return "";
}

TrailPlace ReadTrailPlace(const std::string& trail) {
  TrailPlace place;
  std::istringstream lines(trail);
  std::string line;
  std::getline(lines, line);
  std::istringstream first(line);
  for (int entry; first >> entry && entry >= 0;) place.entries.push_back(entry);
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string word;
    int value = 0;
    if (!(words >> word >> value) || value < 0) continue;
    if (word == "selected") place.selected = value;
    if (word == "article") place.articleLine = value;
  }
  return place;
}

std::string KeysForTrail(const std::string& trail, int room, bool reopenArticle, bool* reopened) {
  const TrailPlace place = ReadTrailPlace(trail);
  if (reopened) *reopened = false;
  std::string keys;
  int used = 0;
  auto add = [&](int down, bool enter) {
    const int cost = down + (enter ? 1 : 0);
    if (used + cost > room) return false;
    if (down > 0)
      keys += (keys.empty() ? "" : ",") + std::string("Down") + (down > 1 ? "*" + std::to_string(down) : "");
    if (enter) keys += (keys.empty() ? "" : ",") + std::string("Enter");
    used += cost;
    return true;
  };
  for (const int entry : place.entries)
    if (!add(entry, true)) return keys;
  if (!add(place.selected, false)) return keys;
  if (reopenArticle && place.articleLine > 0 && add(0, true) && reopened) *reopened = true;
  return keys;
}

bool TrailOpensArticle(const TrailPlace& place, const ContentHeader& header) {
  int menu = 0;
  auto entry = [&](int i) -> std::optional<MenuEntry> {
    const int last = header.MenuLastEntry[std::size_t(menu)];
    if (i < 0 || i >= last || last >= kEntriesPerMenu) return std::nullopt;
    return header.Entry(menu, i);
  };
  for (const int i : place.entries) {
    const auto e = entry(i);
    if (!e || e->Kind() != kKindSubmenu || e->MenuTarget() >= kMenuCount) return false;
    menu = e->MenuTarget();
  }
  const auto e = entry(place.selected);
  return e && (e->Kind() == kKindFramedArticle || e->Kind() == kKindFullScreenArticle);
}

int RunPreview(const PreviewOptions& options) {
  const std::string reader = options.reader.empty() ? FindReader() : options.reader;
  if (reader.empty()) {
    Say("no reader to preview with: klv5 is neither next to klvpack nor on PATH");
    return 1;
  }
  std::error_code ec;
  if (!fs::is_directory(options.sourceDir, ec)) {
    Say(options.sourceDir + ": not a directory of sources");
    return 1;
  }
  HostSignalWatch signals;
  // The temporary issue, removed with what it holds when the preview ends.
  const TemporaryFolder temp("klvpack-preview.");
  if (!temp.made()) {
    Say("cannot create a temporary directory: " + temp.why());
    return 1;
  }
  const std::string issueDir = temp.path() + "/issue", trail = temp.path() + "/menu-trail";
  std::string error;
  if (!BuildInto(options.sourceDir, issueDir, &error)) {
    Say(error);
    return 1;
  }
  // A sound set-up kept with the sources spares the maker its questions at every preview.
  if (const fs::path config = fs::path(options.sourceDir) / "klv5.cfg"; fs::is_regular_file(config, ec))
    fs::copy_file(config, fs::path(issueDir) / "klv5.cfg", ec);
  SourceWatch sources(options.sourceDir);
  auto arguments = [&](bool restart) {
    std::vector<std::string> args = {"--dir=" + issueDir, "--menu-trail=" + trail};
    if (restart) {
      args.push_back("--fast-start");
      // Back to the menu, the entry under the bar and the article open at its line, where
      // the new build still has them.
      const std::string text = ReadTrail(trail);
      const TrailPlace place = ReadTrailPlace(text);
      bool reopen = false;
      if (place.articleLine > 0) {
        std::string ignored;
        if (const auto issue = ReadIssueFiles(issueDir, &ignored)) reopen = TrailOpensArticle(place, issue->header);
      }
      bool reopened = false;
      const std::string keys = KeysForTrail(text, 15, reopen, &reopened);
      if (!keys.empty()) args.push_back("--keys=" + keys);
      if (reopened && place.articleLine > 1) args.push_back("--article-line=" + std::to_string(place.articleLine));
    }
    args.insert(args.end(), options.readerArgs.begin(), options.readerArgs.end());
    if (restart) args.push_back("/novga");
    return args;
  };
  const int events = ::epoll_create1(EPOLL_CLOEXEC);
  for (const auto& [fd, tag] : {std::pair{signals.fd(), 0u}, std::pair{sources.fd(), 1u}}) {
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.u32 = tag;
    ::epoll_ctl(events, EPOLL_CTL_ADD, fd, &e);
  }
  // Messages to a terminal the reader draws on go where they leave its screen whole.
  const bool overReader = ::isatty(STDERR_FILENO) && ReaderInTerminal(options.readerArgs);
  pid_t child = signals.Start(reader, arguments(false));
  int code = 0;
  for (;;) {
    epoll_event ready[2];
    const int n = ::epoll_wait(events, ready, 2, -1);
    if (n < 0 && errno != EINTR) break;
    bool stop = false, changed = false;
    for (HostSignal s; (s = signals.Take()) != HostSignal::None;) {
      if (s == HostSignal::End) stop = true;
      int status = 0;
      if (child > 0 && ::waitpid(child, &status, WNOHANG) == child) {
        child = 0;
        code = WIFEXITED(status) && WEXITSTATUS(status) == 127 ? 1 : 0;
        stop = true;
      }
    }
    if (stop) break;
    for (int i = 0; i < n; ++i)
      if (ready[i].data.u32 == 1) changed = sources.Drain();
    if (!changed) continue;
    // An editor's save can come as several events: let them settle, then build once.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    sources.Drain();
    const std::string staged = temp.path() + "/next";
    if (!BuildInto(options.sourceDir, staged, &error, overReader)) {
      const std::string message = error + " (the reader goes on with the last build)";
      if (overReader) SayOverReader(message);
      else Say(message);
      continue;
    }
    StopChild(child);
    child = 0;
    for (HostSignal s; (s = signals.Take()) != HostSignal::None;)
      if (s == HostSignal::End) stop = true;
    // The new files replace the old ones; what the reader keeps there (klv5.cfg) stays.
    for (const auto& file : fs::directory_iterator(staged, ec))
      fs::rename(file.path(), fs::path(issueDir) / file.path().filename(), ec);
    fs::remove_all(staged, ec);
    if (stop) break;
    child = signals.Start(reader, arguments(true));
  }
  StopChild(child);
  ::close(events);
  return code;
}

}  // namespace klv5
