/*
 * Holds timed points in a deque sorted by time and cuts series out of it for drawing. Add keeps
 * the order and drops old points at the front; Nearest and Span rely on that order, finding their
 * ranges by binary search through First_At and First_After.
 */
#include "core/trend_store.h"

#include <chrono>

#include <algorithm>

float Trend_Value(const Trend_Point &point, int series) { return point.values[size_t(series)]; }

void Trend_Store::Add(Trend_Point point)
{
    // The range searches need times that never decrease, so a point at 90 after one at 100 is
    // stored at 100.
    if (!points.empty())
        point.ms = std::max(point.ms, points.back().ms);
    points.push_back(point);
    // The new point is never older than its own limit, so the loop stops before the deque is
    // empty.
    while (points.front().ms < point.ms - KEEP_MS)
        points.pop_front();
    ++generation;
}

void Trend_Store::Clear()
{
    points.clear();
    ++generation;
}

std::deque<Trend_Point>::const_iterator Trend_Store::First_At(int64_t ms) const
{
    return std::partition_point(points.begin(), points.end(), [ms](const Trend_Point &p) { return p.ms < ms; });
}

std::deque<Trend_Point>::const_iterator Trend_Store::First_After(int64_t ms) const
{
    return std::partition_point(points.begin(), points.end(), [ms](const Trend_Point &p) { return p.ms <= ms; });
}

const Trend_Point *Trend_Store::Nearest(int64_t ms, int64_t from_ms, int64_t to_ms) const
{
    const auto begin = First_At(from_ms), end = First_After(to_ms);
    if (begin == end)
        return nullptr;
    auto at = std::partition_point(begin, end, [ms](const Trend_Point &p) { return p.ms < ms; });
    // The earlier point wins a tie: for 150 between points at 100 and 200, 50 <= 50 steps back to
    // 100.
    if (at == end || (at != begin && ms - std::prev(at)->ms <= at->ms - ms))
        --at;
    return &*at;
}

void Trend_Store::Span(int series, int64_t from_ms, int64_t to_ms, int columns, std::vector<Sample> &out) const
{
    out.clear();
    const auto begin = First_At(from_ms), end = First_After(to_ms);
    if (columns < 1 || end - begin <= columns) {
        for (auto p = begin; p != end; ++p)
            out.push_back({p->ms, Trend_Value(*p, series)});
        return;
    }
    // Both ends count, hence the + 1: 0..999 in 100 columns makes 10 ms each, and 999 falls in
    // column 99, not 100.
    const double column_ms = static_cast<double>(to_ms - from_ms + 1) / columns;
    // The line runs from the span's first point to its last, whatever the
    // columns keep.
    const auto last = std::prev(end);
    auto kept = begin;
    out.push_back({begin->ms, Trend_Value(*begin, series)});
    for (auto p = begin; p != end;) {
        const auto column = static_cast<int64_t>(static_cast<double>(p->ms - from_ms) / column_ms);
        auto low = p, high = p;
        for (; p != end && static_cast<int64_t>(static_cast<double>(p->ms - from_ms) / column_ms) == column; ++p) {
            if (Trend_Value(*p, series) < Trend_Value(*low, series))
                low = p;
            if (Trend_Value(*p, series) > Trend_Value(*high, series))
                high = p;
        }
        for (auto extreme : {std::min(low, high), std::max(low, high)}) {
            // Skips a point already written: the span's first, or the second of the pair when low
            // and high are the same point.
            if (extreme > kept) {
                out.push_back({extreme->ms, Trend_Value(*extreme, series)});
                kept = extreme;
            }
        }
    }
    if (kept != last)
        out.push_back({last->ms, Trend_Value(*last, series)});
}

int64_t Steady_Ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
