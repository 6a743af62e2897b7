#include "cli/interruption.h"

#include <csignal>

namespace qm::cli {
namespace {

// The handler may only store into lock-free atomics.
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<std::atomic<bool>*>::is_always_lock_free);

std::atomic<std::atomic<bool>*> g_cancel{nullptr};
std::atomic<bool> g_interrupted{false};

constexpr int kSignals[] = {SIGINT, SIGTERM};

extern "C" void OnInterrupt(int) {
  g_interrupted.store(true);
  if (std::atomic<bool>* cancel = g_cancel.load()) cancel->store(true);
}

void Handle(void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  for (const int signal : kSignals) sigaction(signal, &action, nullptr);
}

}  // namespace

CancelOnInterrupt::CancelOnInterrupt(std::atomic<bool>& cancel) {
  g_cancel.store(&cancel);
  // SA_RESETHAND: the first signal puts the default back, so a second one
  // ends the program. SA_RESTART: reads and writes under way go on.
  Handle(OnInterrupt, SA_RESETHAND | SA_RESTART);
}

CancelOnInterrupt::~CancelOnInterrupt() {
  Handle(SIG_DFL, 0);
  g_cancel.store(nullptr);
}

bool CancelOnInterrupt::Interrupted() const { return g_interrupted.load(); }

}  // namespace qm::cli
