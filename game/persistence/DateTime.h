#pragma once
#include <chrono>
#include <cstdint>

// A point in time as a tick count: 100-nanosecond intervals since 00:00 on 1 January of year 1
// of the proleptic Gregorian calendar. Whether it was local or universal time is not kept.
struct DateTime {
    std::int64_t ticks = 0;

    // Ticks of 1970-01-01 00:00.
    static constexpr std::int64_t unixEpochTicks = 621355968000000000LL;
    static constexpr std::int64_t ticksPerSecond = 10000000LL;

    constexpr DateTime() = default;
    constexpr explicit DateTime(std::int64_t t) : ticks(t) {}

    static DateTime FromTimePoint(std::chrono::system_clock::time_point tp) {
        auto d = std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>>(
            tp.time_since_epoch());
        return DateTime(unixEpochTicks + d.count());
    }
    static DateTime Now() { return FromTimePoint(std::chrono::system_clock::now()); }
    std::chrono::system_clock::time_point ToTimePoint() const {
        return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>(ticks - unixEpochTicks)));
    }

    constexpr bool operator==(const DateTime& o) const { return ticks == o.ticks; }
    constexpr bool operator<(const DateTime& o) const { return ticks < o.ticks; }
};
