// The last hour of readings for the trend window, kept whether or not that
// window is open. No Qt: times are milliseconds of a steady clock that the
// caller reads, so a test feeds an hour in a loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "core/readings_table.h"

// The steady clock in milliseconds, as the store's points are timed.
int64_t Steady_Ms();

// The trended readings of one status frame, series s at values[s] (see
// Trended_Reading).
struct Trend_Point {
    int64_t ms;
    std::array<float, TREND_SERIES_COUNT> values;
};

float Trend_Value(const Trend_Point &point, int series);

class Trend_Store {
public:
    static constexpr int64_t KEEP_MS = 60 * 60 * 1000;

    // Points older than KEEP_MS before this one are dropped. A point earlier
    // than the last is taken as at the last one's time.
    void Add(Trend_Point point);
    void Clear();

    std::size_t Size() const { return points.size(); }
    bool Empty() const { return points.empty(); }
    const Trend_Point &Oldest() const { return points.front(); }
    const Trend_Point &Latest() const { return points.back(); }
    // Changes with every Add and Clear: "anything new since I drew?"
    uint64_t Generation() const { return generation; }

    // The point nearest to ms within [from_ms, to_ms], or null.
    const Trend_Point *Nearest(int64_t ms, int64_t from_ms, int64_t to_ms) const;

    // One series over [from_ms, to_ms] for a plot `columns` wide: each
    // column keeps its lowest and highest value in time order, so a spike
    // between two pixels still shows. A span with no more points than
    // columns comes back whole.
    struct Sample {
        int64_t ms;
        float value;
    };
    void Span(int series, int64_t from_ms, int64_t to_ms, int columns, std::vector<Sample> &out) const;

private:
    std::deque<Trend_Point>::const_iterator First_At(int64_t ms) const;
    std::deque<Trend_Point>::const_iterator First_After(int64_t ms) const;

    std::deque<Trend_Point> points;
    uint64_t generation = 0;
};
