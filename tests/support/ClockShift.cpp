// Preloaded into a test's process (LD_PRELOAD) to run it with its wall clock
// shifted by VELMORA_TEST_CLOCK_SHIFT seconds (negative: behind), like a
// workstation whose clock disagrees with the file server's. The monotonic
// clocks and file times are left alone, as on a real network.
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <sys/time.h>

namespace {

long shiftSeconds()
{
    static const long shift = [] {
        const char* value = std::getenv("VELMORA_TEST_CLOCK_SHIFT");
        return value ? std::strtol(value, nullptr, 10) : 0L;
    }();
    return shift;
}

bool isWallClock(clockid_t clock)
{
    return clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE || clock == CLOCK_TAI;
}

template <class Function> Function next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

int clock_gettime(clockid_t clock, struct timespec* now) noexcept
{
    static const auto real = next<int (*)(clockid_t, struct timespec*)>("clock_gettime");
    const int result = real(clock, now);
    if (result == 0 && isWallClock(clock))
        now->tv_sec += shiftSeconds();
    return result;
}

int gettimeofday(struct timeval* now, void* zone) noexcept
{
    static const auto real = next<int (*)(struct timeval*, void*)>("gettimeofday");
    const int result = real(now, zone);
    if (result == 0)
        now->tv_sec += shiftSeconds();
    return result;
}

time_t time(time_t* now) noexcept
{
    static const auto real = next<time_t (*)(time_t*)>("time");
    time_t shifted = real(nullptr);
    if (shifted != time_t(-1))
        shifted += shiftSeconds();
    if (now)
        *now = shifted;
    return shifted;
}
}
