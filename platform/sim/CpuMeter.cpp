#include "platform/sim/CpuMeter.h"

#include <ctime>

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
}  // namespace

void CpuMeter::setEnabled(bool value) { enabled.store(value); }
bool CpuMeter::isEnabled() { return enabled.load(std::memory_order_relaxed); }
double CpuMeter::seconds() { return double(meteredNanoseconds.load()) * 1e-9; }
void CpuMeter::reset() { meteredNanoseconds.store(0); }
double CpuMeter::threadSeconds() { return clockSeconds(CLOCK_THREAD_CPUTIME_ID); }
double CpuMeter::processSeconds() { return clockSeconds(CLOCK_PROCESS_CPUTIME_ID); }

CpuMeter::Scope::Scope() {
    if (!isEnabled()) return;
    if (depth++ == 0) start_ = threadSeconds();
    else start_ = 0;  // nested: counted by the outermost
}

CpuMeter::Scope::~Scope() {
    if (start_ < 0) return;
    if (--depth == 0 && start_ > 0)
        meteredNanoseconds.fetch_add(static_cast<long long>((threadSeconds() - start_) * 1e9));
}

}  // namespace platform::sim
