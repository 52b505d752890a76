/*
 * Turns a stop request into the return of a blocking wait(). On Windows a console handler sets a
 * shared flag and wakes the waiter; elsewhere the signals stay blocked until sigwait takes one.
 */
#include "stop_signal.h"

#ifdef _WIN32
#include <windows.h>

#include <condition_variable>
#include <mutex>

namespace orvane::portal_sim {
namespace {

std::mutex stop_mutex;
std::condition_variable stop_wake;
bool stop_requested = false;

void request_stop() {
  {
    std::lock_guard lock(stop_mutex);
    stop_requested = true;
  }
  stop_wake.notify_all();
}

BOOL WINAPI on_console_event(DWORD) {
  request_stop();
  return TRUE;
}

}  // namespace

StopSignal::StopSignal() {
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

void StopSignal::wait() {
  std::unique_lock lock(stop_mutex);
  // The predicate covers spurious wakeups and a request made before wait() began.
  stop_wake.wait(lock, [] { return stop_requested; });
}

void StopSignal::raise() {
  request_stop();
}

}  // namespace orvane::portal_sim
#else
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace orvane::portal_sim {
namespace {

sigset_t stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

}  // namespace

StopSignal::StopSignal() {
  sigset_t set = stop_signals();
  // Threads started later inherit this mask, so neither signal ends the process through them.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // A client that hangs up mid-reply must not end the server.
  signal(SIGPIPE, SIG_IGN);
}

void StopSignal::wait() {
  sigset_t set = stop_signals();
  int received = 0;
  while (sigwait(&set, &received) != 0) {
  }
}

void StopSignal::raise() {
  // Aimed at the process, not the calling thread, so the thread in sigwait can receive it.
  kill(getpid(), SIGTERM);
}

}  // namespace orvane::portal_sim
#endif
