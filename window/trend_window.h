// The trend: input voltage, output voltage and output current against time,
// drawn from the Trend_Store that the main window fills. A window of its
// own; closing it only hides it. It draws only while it shows and is not
// paused, and then at most a few times a second, however fast readings come.
#pragma once

#include <QChartView>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/trend_axes.h"
#include "core/trend_store.h"

class QComboBox;
class QGraphicsLineItem;
class QLabel;
class QLineSeries;
class QPushButton;
class QTimer;
class QValueAxis;

// The chart, telling where the pointer is over it and when Left or Right
// (-1, +1) asks to move the time cursor.
class Trend_Chart_View : public QChartView {
public:
    using QChartView::QChartView;
    std::function<void(QPoint)> pointer_moved;
    std::function<void()> pointer_left;
    std::function<void(int)> cursor_step;

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

class Trend_Window : public QWidget {
public:
    static constexpr const auto &SPAN_MINUTES = TREND_SPAN_MINUTES;
    static constexpr int DEFAULT_SPAN = TREND_DEFAULT_SPAN;
    // Least time between two drawings, by span: a pixel of the 60-minute
    // span is several seconds, so it needs drawing far less often.
    static constexpr const auto &REDRAW_MS = TREND_REDRAW_MS;

    Trend_Window(const Trend_Store &readings, QWidget *parent);

    QComboBox *Span_Box;
    QPushButton *Pause_Button;
    QLabel *Pointer_Label;
    Trend_Chart_View *Chart_View;
    QLineSeries *Series[TREND_SERIES_COUNT];
    // Time runs back from the latest reading, in seconds on the shortest
    // span and minutes on the others: fixed labels, so a drawing lays out
    // no text (which costs more than the lines).
    QValueAxis *Time_Axis;
    QValueAxis *Volt_Axis, *Amp_Axis;

    // The store has a new reading: a drawing is due, unless paused or hidden.
    void Readings_Changed();
    // Draws now from the store, unless paused (then the view stays as it was).
    void Redraw();
    bool Paused() const { return paused; }
    void Set_Paused(bool pause);
    int64_t Span_Ms() const;
    // Milliseconds in one unit of the time axis.
    int64_t Time_Unit_Ms() const;
    // Store times of the view's left and right edges.
    int64_t View_From_Ms() const { return view_to_ms - Span_Ms(); }
    int64_t View_To_Ms() const { return view_to_ms; }
    // The readings at the store time nearest ms within the view, as the
    // pointer shows them; empty where there are none.
    QString Values_At(int64_t ms) const;
    // The time cursor that Left and Right move over the chart's readings:
    // its store time, none until the first step.
    std::optional<int64_t> Cursor_Ms() const { return cursor_ms; }
    void Step_Cursor(int direction);
    // What assistive technology reads for the chart: the span and the
    // latest values, or the cursor's readout while there is one.
    QString Chart_Description() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool Drawing() const;
    void Schedule_Redraw();
    void Draw(int64_t to_ms);
    void Pointer_Moved(QPoint at);
    void Pointer_Left();
    void Fit_Time_Axis();
    void Show_Cursor();
    void Describe_Chart();
    QString Hint() const;

    const Trend_Store &store;
    QTimer *redraw_timer;
    QGraphicsLineItem *pointer_line;
    bool paused = false;
    // The store's generation last drawn, and what else would need a drawing.
    uint64_t drawn_generation = 0;
    bool stale = true;
    // The axes' ranges are made afresh at the next drawing, not kept.
    bool refit_axes = true;
    int64_t view_to_ms = 0;
    // Wall-clock time less store time, taken at each drawing, for the
    // clock times shown.
    int64_t wall_offset_ms = 0;
    std::vector<Trend_Store::Sample> samples;
    // Where the pointer rests over the chart, to read again after a drawing.
    std::optional<QPoint> pointer_at;
    std::optional<int64_t> cursor_ms;
};
