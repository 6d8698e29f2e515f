#include "platform/sim/CpuMeter.h"

#include <ctime>

#include "platform/async/MainQueue.h"

namespace platform::sim {

namespace {
std::atomic<bool> enabled{false};
std::atomic<long long> meteredNanoseconds{0};
thread_local int depth = 0;

double clockSeconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

bool onVirtualMainThread() {
    if (!MainQueue::isInstalled()) return false;
    const MainQueue& queue = MainQueue::shared();
    return queue.isVirtual() && queue.isMainThread();
}
}  // namespace

void CpuMeter::setEnabled(bool value) { enabled.store(value); }
bool CpuMeter::isEnabled() { return enabled.load(std::memory_order_relaxed); }
double CpuMeter::seconds() { return double(meteredNanoseconds.load()) * 1e-9; }
void CpuMeter::reset() { meteredNanoseconds.store(0); }
double CpuMeter::threadSeconds() { return clockSeconds(CLOCK_THREAD_CPUTIME_ID); }
double CpuMeter::processSeconds() { return clockSeconds(CLOCK_PROCESS_CPUTIME_ID); }

CpuMeter::Scope::Scope() {
    if (!isEnabled()) return;
    if (depth++ != 0) {
        start_ = 0;  // nested: counted by the outermost
        return;
    }
    process_ = onVirtualMainThread();
    start_ = process_ ? processSeconds() : threadSeconds();
}

CpuMeter::Scope::~Scope() {
    if (start_ < 0) return;
    if (--depth == 0 && start_ > 0) {
        const double end = process_ ? processSeconds() : threadSeconds();
        meteredNanoseconds.fetch_add(static_cast<long long>((end - start_) * 1e9));
    }
}

}  // namespace platform::sim
