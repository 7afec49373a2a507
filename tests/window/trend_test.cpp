// The trend: the store keeps the last hour and no more; the window shows the
// span chosen, holds still while paused, reads the values under the pointer,
// and comes and goes beside the main window.
#include <QComboBox>
#include <QValueAxis>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "link/protocol.h"
#include "tests/window/form_fixture.h"
#include "window/trend_window.h"

namespace {

constexpr int64_t MINUTE = 60 * 1000;
constexpr int64_t STEP = 500; // a status frame every 500 ms

// Points every STEP from from_ms up to to_ms, with values of their time.
void Feed(Trend_Store &store, int64_t from_ms, int64_t to_ms,
          const std::function<Trend_Point(int64_t)> &at = [](int64_t ms) {
              return Trend_Point{ms, 12.0f, 13.5f, 2.0f};
          })
{
    for (int64_t ms = from_ms; ms <= to_ms; ms += STEP)
        store.Add(at(ms));
}

TEST(Trend_Store, KeepsTheLastHourAndDropsOlderPoints)
{
    Trend_Store store;
    Feed(store, 0, 70 * MINUTE);
    EXPECT_EQ(store.Size(), static_cast<size_t>(60 * MINUTE / STEP + 1));
    EXPECT_EQ(store.Oldest().ms, 10 * MINUTE);
    EXPECT_EQ(store.Latest().ms, 70 * MINUTE);
}

// A clock that steps back must not put points out of order.
TEST(Trend_Store, APointEarlierThanTheLastIsTakenAtTheLastOnesTime)
{
    Trend_Store store;
    store.Add({5000, 1, 1, 1});
    store.Add({4000, 2, 2, 2});
    EXPECT_EQ(store.Latest().ms, 5000);
    EXPECT_EQ(store.Latest().values[0], 2.0f);
}

TEST(Trend_Store, SpanWithRoomForEveryPointHasThemAllBoundsIncluded)
{
    Trend_Store store;
    Feed(store, 0, 2 * MINUTE, [](int64_t ms) { return Trend_Point{ms, float(ms), 0, 0}; });
    std::vector<Trend_Store::Sample> samples;
    store.Span(0, 30000, 90000, 800, samples);
    ASSERT_EQ(samples.size(), 121u);
    EXPECT_EQ(samples.front().ms, 30000);
    EXPECT_EQ(samples.back().ms, 90000);
    for (const auto &sample : samples)
        EXPECT_EQ(sample.value, float(sample.ms));
}

// An hour on a plot 300 columns wide: at most two points a column, and a
// spike or a dip between two columns' worth of points still shows.
TEST(Trend_Store, ColumnsKeepTheirLowestAndHighest)
{
    Trend_Store store;
    Feed(store, 0, 60 * MINUTE, [](int64_t ms) {
        const float v = ms == 20 * MINUTE + STEP ? 20.0f : ms == 40 * MINUTE - STEP ? 5.0f : 12.0f;
        return Trend_Point{ms, v, 0, 0};
    });
    std::vector<Trend_Store::Sample> samples;
    store.Span(0, 0, 60 * MINUTE, 300, samples);
    EXPECT_LE(samples.size(), 602u);
    EXPECT_TRUE(std::is_sorted(samples.begin(), samples.end(),
                               [](const auto &a, const auto &b) { return a.ms < b.ms; }));
    auto [low, high] = std::minmax_element(samples.begin(), samples.end(),
                                           [](const auto &a, const auto &b) { return a.value < b.value; });
    EXPECT_EQ(low->value, 5.0f);
    EXPECT_EQ(low->ms, 40 * MINUTE - STEP);
    EXPECT_EQ(high->value, 20.0f);
    EXPECT_EQ(high->ms, 20 * MINUTE + STEP);
}

TEST(Trend_Store, NearestIsWithinTheViewOnly)
{
    Trend_Store store;
    Feed(store, 0, 10000);
    EXPECT_EQ(store.Nearest(1240, 0, 10000)->ms, 1000);
    EXPECT_EQ(store.Nearest(1260, 0, 10000)->ms, 1500);
    // Exactly between two readings: the earlier one.
    EXPECT_EQ(store.Nearest(1250, 0, 10000)->ms, 1000);
    EXPECT_EQ(store.Nearest(-5000, 2000, 10000)->ms, 2000);
    EXPECT_EQ(store.Nearest(5000, 2100, 2400), nullptr);
}

class Trend : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<Trend_Window>(store, nullptr);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // The drawn x values of a series, in store time.
    std::vector<int64_t> Drawn(int series) const
    {
        std::vector<int64_t> ms;
        for (const QPointF &p : window->Series[series]->points())
            ms.push_back(window->View_To_Ms() + std::llround(p.x() * static_cast<double>(window->Time_Unit_Ms())));
        return ms;
    }

    Trend_Store store;
    std::unique_ptr<Trend_Window> window;
};

class Trend_Span : public Trend, public ::testing::WithParamInterface<int> {};

TEST_P(Trend_Span, ShowsTheLastMinutesChosenAndNothingOlder)
{
    const int index = GetParam();
    const int64_t span = Trend_Window::SPAN_MINUTES[index] * MINUTE;
    const int64_t now = 10 * 60 * MINUTE;
    Feed(store, now - 70 * MINUTE, now);
    window->Span_Box->setCurrentIndex(index);
    window->Redraw();
    EXPECT_EQ(window->Span_Ms(), span);
    EXPECT_EQ(std::llround((window->Time_Axis->max() - window->Time_Axis->min()) * window->Time_Unit_Ms()), span);
    EXPECT_EQ(window->Time_Axis->max(), 0.0);
    const int columns = static_cast<int>(window->Chart_View->chart()->plotArea().width());
    for (int s = 0; s < TREND_SERIES_COUNT; ++s) {
        const std::vector<int64_t> drawn = Drawn(s);
        ASSERT_FALSE(drawn.empty());
        EXPECT_EQ(drawn.front(), now - span) << "series " << s;
        EXPECT_EQ(drawn.back(), now) << "series " << s;
        EXPECT_LE(drawn.size(), static_cast<size_t>(std::max(2 * columns, 200) + 2));
    }
}

INSTANTIATE_TEST_SUITE_P(Spans, Trend_Span, ::testing::Values(0, 1, 2), [](const auto &info) {
    return std::to_string(Trend_Window::SPAN_MINUTES[info.param]) + "_minutes";
});

TEST_F(Trend, PauseHoldsTheViewWhileReadingsKeepComing)
{
    Feed(store, 0, 2 * MINUTE);
    window->Redraw();
    const auto before = window->Series[0]->points();
    const int64_t edge = window->View_To_Ms();

    window->Pause_Button->click();
    EXPECT_TRUE(window->Paused());
    EXPECT_EQ(window->Pause_Button->text(), "Pause");
    Feed(store, 2 * MINUTE + STEP, 3 * MINUTE);
    window->Readings_Changed();
    window->Redraw();
    EXPECT_EQ(window->Series[0]->points(), before);
    // Another span while paused: more or less of the same past.
    window->Span_Box->setCurrentIndex(0);
    EXPECT_EQ(window->View_To_Ms(), edge);
    EXPECT_EQ(Drawn(0).back(), 2 * MINUTE);

    window->Pause_Button->click();
    EXPECT_FALSE(window->Paused());
    EXPECT_EQ(window->Pause_Button->text(), "Pause");
    EXPECT_EQ(window->View_To_Ms(), 3 * MINUTE);
    EXPECT_EQ(Drawn(0).back(), 3 * MINUTE);
    EXPECT_EQ(store.Size(), static_cast<size_t>(3 * MINUTE / STEP + 1));
}

// The first half of the minute at 11 V in and 1 A, the second at 13 V and 3 A.
TEST_F(Trend, ThePointerReadsTheValuesUnderIt)
{
    window->Span_Box->setCurrentIndex(0);
    Feed(store, 0, MINUTE, [](int64_t ms) {
        const bool late = ms >= MINUTE / 2;
        return Trend_Point{ms, late ? 13.0f : 11.0f, 14.2f, late ? 3.0f : 1.0f};
    });
    window->Redraw();
    QChart *chart = window->Chart_View->chart();
    const QRectF plot = chart->plotArea();
    auto point_at = [&](double fraction) {
        const QPointF in_chart(plot.left() + plot.width() * fraction, plot.center().y());
        return window->Chart_View->mapFromScene(chart->mapToScene(in_chart));
    };
    QTest::mouseMove(window->Chart_View->viewport(), point_at(0.25));
    EXPECT_TRUE(window->Pointer_Label->text().endsWith("Input 11.0 V   Output 14.2 V   Current 1.0 A"))
        << window->Pointer_Label->text().toStdString();
    QTest::mouseMove(window->Chart_View->viewport(), point_at(0.75));
    EXPECT_TRUE(window->Pointer_Label->text().endsWith("Input 13.0 V   Output 14.2 V   Current 3.0 A"))
        << window->Pointer_Label->text().toStdString();
}

// The chart's background is painted in one colour, not as the theme's
// gradient of that one colour (which Qt blends in its thread pool); the
// window must look the same.
TEST_F(Trend, TheBackgroundLooksAsTheThemesOwn)
{
    Feed(store, 0, MINUTE);
    window->Redraw();
    QChart *chart = window->Chart_View->chart();
    ASSERT_EQ(chart->backgroundBrush().style(), Qt::SolidPattern);
    const QImage solid = window->Chart_View->grab().toImage();
    const QChart themes;
    ASSERT_NE(themes.backgroundBrush().style(), Qt::SolidPattern) << "the theme has no gradient to stand in for";
    chart->setBackgroundBrush(themes.backgroundBrush());
    EXPECT_EQ(window->Chart_View->grab().toImage(), solid);
}

class Trend_Beside_The_Form : public Form_Fixture {};

TEST_F(Trend_Beside_The_Form, OpensOnThePastAndClosesWithTheMainWindowOnly)
{
    Connect();
    for (uint8_t tenths = 0; tenths < 5; ++tenths) {
        Put_Rx({0xFD, 0x11, 0x00, RSP_STATUS, tenths, 12, 0, 14, 5, 2, 0, 9, 0, 1, 0xFE});
        Tick();
    }
    const size_t kept = form->Trend_Readings().Size();
    EXPECT_GE(kept, 5u);
    EXPECT_EQ(form->Trend_Readings().Latest().values[0], 12.4f);

    form->Trend_Action->trigger();
    Trend_Window *trend = form->Trend();
    ASSERT_NE(trend, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(trend));
    EXPECT_EQ(trend->Series[0]->count(), static_cast<int>(kept)) << "the past shows at once";
    EXPECT_EQ(trend->Series[2]->points().back().y(), 2.5);

    trend->close();
    EXPECT_FALSE(trend->isVisible());
    EXPECT_TRUE(form->isVisible());
    form->Trend_Action->trigger();
    EXPECT_EQ(form->Trend(), trend);
    EXPECT_TRUE(trend->isVisible());

    form->close();
    EXPECT_FALSE(trend->isVisible());
}

} // namespace
