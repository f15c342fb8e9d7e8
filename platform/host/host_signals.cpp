// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/host_signals.h"

#include <atomic>
#include <cstdlib>
#include <exception>
#include <iterator>

#include "platform/host/crash_cleanup.h"

namespace klv5 {
namespace {

// The signals whose default action ends the process, that can be caught and that no fault
// of the program raises. The real-time signals join them unless something in the process
// has taken one for itself already.
constexpr int kTerminationSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE,   SIGALRM, SIGTERM, SIGUSR1,
                                       SIGUSR2, SIGPOLL, SIGPROF, SIGVTALRM, SIGXCPU, SIGPWR,  SIGSTKFLT};
// The signals of a fault, and the abort.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

std::atomic<int> g_terminationSignal{0};
sigset_t g_realTimeTaken;  // the real-time signals noted as termination signals
bool g_realTimeTakenValid = false;

extern "C" void NoteTerminationSignal(int sig) {
  int none = 0;
  g_terminationSignal.compare_exchange_strong(none, sig);
}

struct sigaction g_crashSaved[std::size(kCrashSignals)];
bool g_crashHandlersInstalled = false;
std::terminate_handler g_terminateSaved = nullptr;

extern "C" void CrashSignal(int sig) {
  RunEmergencyCleanups();
  // Hand the signal on to whoever had it before (the default action, or a sanitizer): it
  // is blocked until this handler returns, and then taken again.
  for (std::size_t i = 0; i < std::size(kCrashSignals); ++i) {
    if (kCrashSignals[i] == sig) sigaction(sig, &g_crashSaved[i], nullptr);
  }
  raise(sig);
}

void OnTerminate() {
  RunEmergencyCleanups();
  if (g_terminateSaved) g_terminateSaved();
  std::abort();
}

}  // namespace

void InstallSignalHandlers() {
  struct sigaction note {};
  note.sa_handler = NoteTerminationSignal;
  sigemptyset(&note.sa_mask);
  note.sa_flags = 0;  // no SA_RESTART: a sleeping backend wakes up at once
  for (int sig : kTerminationSignals) sigaction(sig, &note, nullptr);
  sigemptyset(&g_realTimeTaken);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) {
    struct sigaction now {};
    if (sigaction(sig, nullptr, &now) != 0) continue;
    const bool free =
        !(now.sa_flags & SA_SIGINFO) && (now.sa_handler == SIG_DFL || now.sa_handler == NoteTerminationSignal);
    if (!free) continue;
    if (sigaction(sig, &note, nullptr) == 0) sigaddset(&g_realTimeTaken, sig);
  }
  g_realTimeTakenValid = true;

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);

  InstallCrashHandlers();
}

int PendingTerminationSignal() { return g_terminationSignal.load(); }

void AddTerminationSignals(sigset_t& set) {
  for (int sig : kTerminationSignals) sigaddset(&set, sig);
  if (!g_realTimeTakenValid) return;
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) {
    if (sigismember(&g_realTimeTaken, sig) == 1) sigaddset(&set, sig);
  }
}

void InstallCrashHandlers() {
  if (g_crashHandlersInstalled) return;
  g_crashHandlersInstalled = true;
  struct sigaction action {};
  action.sa_handler = CrashSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  for (std::size_t i = 0; i < std::size(kCrashSignals); ++i) sigaction(kCrashSignals[i], &action, &g_crashSaved[i]);
  g_terminateSaved = std::set_terminate(OnTerminate);
}

}  // namespace klv5
