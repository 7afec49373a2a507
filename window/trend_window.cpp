#include "window/trend_window.h"

#include <QChart>
#include <QComboBox>
#include <QDateTime>
#include <QGraphicsLineItem>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QValueAxis>
#include <QVBoxLayout>

#include "core/trend_axes.h"
#include "window/controls.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace {

QColor Look_Colour(const Trend_Series_Look &look) { return QColor(look.red, look.green, look.blue); }

// Set only when it changes: a new range lays out the axis's labels again,
// which costs more than the lines.
void Set_Range(QValueAxis *axis, const Trend_Axis_Range &range)
{
    if (axis->min() != range.from || axis->max() != range.to)
        axis->setRange(range.from, range.to);
    if (axis->tickCount() != range.ticks)
        axis->setTickCount(range.ticks);
}

// A widget whose children fill it, with no layout of its own; fixed at
// its size, a child whose text changes asks it for no layout pass either.
class Fill_Room : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            child->setFixedSize(size());
            child->move(0, 0);
        }
    }
};

} // namespace

void Trend_Chart_View::mouseMoveEvent(QMouseEvent *event)
{
    QChartView::mouseMoveEvent(event);
    if (pointer_moved)
        pointer_moved(event->position().toPoint());
}

void Trend_Chart_View::leaveEvent(QEvent *event)
{
    QChartView::leaveEvent(event);
    if (pointer_left)
        pointer_left();
}

void Trend_Chart_View::keyPressEvent(QKeyEvent *event)
{
    const int step = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
    if (step == 0 || event->modifiers() != Qt::NoModifier || !cursor_step) {
        QChartView::keyPressEvent(event);
        return;
    }
    cursor_step(step);
    event->accept();
}

Trend_Window::Trend_Window(const Trend_Store &readings, QWidget *parent)
    : QWidget(parent, Qt::Window), store(readings)
{
    setObjectName(QStringLiteral("Trend_Window"));
    setWindowTitle(QStringLiteral("Trend - Doririvi Manager"));

    Span_Box = new QComboBox(this);
    Span_Box->setObjectName(QStringLiteral("Span_Box"));
    for (int minutes : SPAN_MINUTES)
        Span_Box->addItem(QStringLiteral("Last %1 min").arg(minutes));
    Span_Box->setCurrentIndex(DEFAULT_SPAN);
    Span_Box->setToolTip(QStringLiteral("How much of the past the chart shows"));
    Pause_Button = new QPushButton(QStringLiteral("Pause"), this);
    Pause_Button->setObjectName(QStringLiteral("Pause_Button"));
    Pause_Button->setCheckable(true);
    Pause_Button->setToolTip(QStringLiteral("Hold the view still; readings are still kept meanwhile"));
    // Its name stays; pressed or not says whether the view is held.
    Expose_As_Toggle_Button(Pause_Button);
    // The hint's text changes at every drawing: in a room of its own,
    // outside the window's layout, it asks for no layout pass each time.
    auto *pointer_room = new Fill_Room(this);
    Pointer_Label = new QLabel(pointer_room);
    Pointer_Label->setObjectName(QStringLiteral("Pointer_Label"));
    Pointer_Label->setTextFormat(Qt::PlainText);
    pointer_room->setMinimumHeight(Pointer_Label->sizeHint().height());

    auto *chart = new QChart;
    chart->setMargins(QMargins(4, 4, 4, 4));
    // The theme's background is a gradient of one colour: painted as a
    // gradient it is blended in Qt's thread pool, waking its threads at
    // every drawing; as that colour it looks the same.
    if (const QGradient *gradient = chart->backgroundBrush().gradient()) {
        const QGradientStops stops = gradient->stops();
        if (!stops.isEmpty() && std::all_of(stops.begin(), stops.end(), [&](const QGradientStop &stop) {
                return stop.second == stops.front().second;
            }))
            chart->setBackgroundBrush(stops.front().second);
    }
    chart->legend()->setAlignment(Qt::AlignBottom);
    Time_Axis = new QValueAxis;
    Time_Axis->setLabelFormat(QStringLiteral("%.0f"));
    Volt_Axis = new QValueAxis;
    Volt_Axis->setTitleText(QStringLiteral("Volts"));
    Volt_Axis->setLabelFormat(QStringLiteral("%g"));
    Amp_Axis = new QValueAxis;
    Amp_Axis->setTitleText(QStringLiteral("Amps"));
    Amp_Axis->setLabelFormat(QStringLiteral("%g"));
    chart->addAxis(Time_Axis, Qt::AlignBottom);
    chart->addAxis(Volt_Axis, Qt::AlignLeft);
    chart->addAxis(Amp_Axis, Qt::AlignRight);
    for (int s = 0; s < TREND_SERIES_COUNT; ++s) {
        Series[s] = new QLineSeries;
        const Trend_Series_Look look = Trend_Look(s);
        Series[s]->setName(QString::fromStdString(look.name));
        QPen pen(Look_Colour(look));
        pen.setWidthF(1.5);
        Series[s]->setPen(pen);
        chart->addSeries(Series[s]);
        Series[s]->attachAxis(Time_Axis);
        Series[s]->attachAxis(Trend_Series_In_Amps(s) ? Amp_Axis : Volt_Axis);
    }
    // One grid, the volts': the amps' ticks are put on its lines.
    Amp_Axis->setGridLineVisible(false);
    Amp_Axis->setLinePenColor(Look_Colour(Trend_Amps_Look()));
    Amp_Axis->setLabelsColor(Look_Colour(Trend_Amps_Look()));

    Chart_View = new Trend_Chart_View(chart, this);
    Chart_View->setObjectName(QStringLiteral("Chart_View"));
    Chart_View->setRenderHint(QPainter::Antialiasing, false);
    Chart_View->setMouseTracking(true);
    Chart_View->pointer_moved = [this](QPoint at) { Pointer_Moved(at); };
    Chart_View->pointer_left = [this] { Pointer_Left(); };
    Chart_View->cursor_step = [this](int direction) { Step_Cursor(direction); };
    Chart_View->setAccessibleName(QStringLiteral("Trend chart"));
    // No tooltip: it would sit over the lines the pointer is reading.
    pointer_line = new QGraphicsLineItem(chart);
    pointer_line->setPen(QPen(QColor(120, 120, 120), 1, Qt::DashLine));
    pointer_line->setZValue(10);
    pointer_line->hide();

    auto *controls = new QHBoxLayout;
    controls->addWidget(Span_Box);
    controls->addWidget(Pause_Button);
    controls->addSpacing(12);
    controls->addWidget(pointer_room, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(Chart_View, 1);

    redraw_timer = new QTimer(this);
    redraw_timer->setSingleShot(true);
    connect(redraw_timer, &QTimer::timeout, this, &Trend_Window::Redraw);
    connect(Span_Box, &QComboBox::currentIndexChanged, this, [this] {
        stale = true;
        refit_axes = true;
        Fit_Time_Axis();
        // A paused view keeps its right edge and shows more or less of its past.
        Draw(paused ? view_to_ms : store.Empty() ? Steady_Ms() : store.Latest().ms);
    });
    connect(Pause_Button, &QPushButton::toggled, this, &Trend_Window::Set_Paused);
    Fit_Time_Axis();
    Describe_Chart();
    Show_Focus_Ring(this);

    resize(860, 480);
}

int64_t Trend_Window::Span_Ms() const
{
    const int index = std::clamp(Span_Box->currentIndex(), 0, int(std::size(SPAN_MINUTES)) - 1);
    return int64_t{SPAN_MINUTES[index]} * 60 * 1000;
}

int64_t Trend_Window::Time_Unit_Ms() const { return Span_Ms() > 60 * 1000 ? 60 * 1000 : 1000; }

void Trend_Window::Fit_Time_Axis()
{
    const Trend_Time_Scale &scale = TREND_TIME_SCALES[std::clamp(Span_Box->currentIndex(), 0, int(std::size(TREND_TIME_SCALES)) - 1)];
    Time_Axis->setTitleText(QLatin1String(scale.title));
    Time_Axis->setTickCount(scale.ticks);
    Time_Axis->setRange(-static_cast<qreal>(Span_Ms() / Time_Unit_Ms()), 0);
}

bool Trend_Window::Drawing() const { return isVisible() && !isMinimized() && !paused; }

void Trend_Window::Readings_Changed()
{
    if (Drawing())
        Schedule_Redraw();
}

void Trend_Window::Schedule_Redraw()
{
    if (redraw_timer->isActive())
        return;
    const int index = std::clamp(Span_Box->currentIndex(), 0, int(std::size(REDRAW_MS)) - 1);
    redraw_timer->start(REDRAW_MS[index]);
}

void Trend_Window::Redraw()
{
    if (paused || (!stale && drawn_generation == store.Generation()))
        return;
    Draw(store.Empty() ? Steady_Ms() : store.Latest().ms);
}

void Trend_Window::Draw(int64_t to_ms)
{
    view_to_ms = to_ms;
    drawn_generation = store.Generation();
    stale = false;
    wall_offset_ms = QDateTime::currentMSecsSinceEpoch() - Steady_Ms();
    const int64_t from_ms = View_From_Ms();
    // A column of two pixels: fine enough for a line, and half the points
    // to keep and draw.
    const int columns = std::max(100, static_cast<int>(Chart_View->chart()->plotArea().width()) / 2);
    const auto unit = static_cast<qreal>(Time_Unit_Ms());

    constexpr float none_low = std::numeric_limits<float>::max(), none_high = -none_low;
    float volt_low = none_low, volt_high = none_high, amp_low = none_low, amp_high = none_high;
    for (int s = 0; s < TREND_SERIES_COUNT; ++s) {
        store.Span(s, from_ms, to_ms, columns, samples);
        QList<QPointF> points;
        points.reserve(static_cast<qsizetype>(samples.size()));
        float &low = Trend_Series_In_Amps(s) ? amp_low : volt_low;
        float &high = Trend_Series_In_Amps(s) ? amp_high : volt_high;
        for (const Trend_Store::Sample &sample : samples) {
            points.append(QPointF(static_cast<qreal>(sample.ms - to_ms) / unit, sample.value));
            low = std::min(low, sample.value);
            high = std::max(high, sample.value);
        }
        Series[s]->replace(points);
    }
    // The volts' range stays while the readings keep within it: one that
    // followed each reading would redraw 0.1 V steps as a saw.
    const bool volts_seen = volt_low <= volt_high, refit = refit_axes;
    if (refit || (volts_seen && (volt_low < Volt_Axis->min() || volt_high > Volt_Axis->max()))) {
        Set_Range(Volt_Axis, volts_seen ? Range_Around(volt_low, volt_high, 0) : Range_Around(10, 15, 0));
        // Ranges made without readings give way to the first ones.
        refit_axes = !volts_seen;
    }
    // Amps from zero, so the current's size reads at a glance.
    const int steps = Volt_Axis->tickCount() - 1;
    if (refit || Amp_Axis->tickCount() != steps + 1 || amp_high > Amp_Axis->max())
        Set_Range(Amp_Axis, Range_From_Zero(amp_high >= 0 ? amp_high : 10, steps));
    if (pointer_at)
        Pointer_Moved(*pointer_at);
    else if (cursor_ms)
        Show_Cursor();
    else
        Pointer_Left();
    Describe_Chart();
}

void Trend_Window::Set_Paused(bool pause)
{
    if (pause == paused)
        return;
    paused = pause;
    const QSignalBlocker quiet(Pause_Button);
    Pause_Button->setChecked(pause);
    if (!pause) {
        // Back to the newest readings, whatever was drawn while paused.
        stale = true;
        redraw_timer->stop();
        Redraw();
    }
}

QString Trend_Window::Values_At(int64_t ms) const
{
    const Trend_Point *point = store.Nearest(ms, View_From_Ms(), view_to_ms);
    if (!point)
        return QString();
    const Wall_Time at{std::chrono::milliseconds(point->ms + wall_offset_ms)};
    return QString::fromStdString(Trend_Values_Text(*point, at));
}

void Trend_Window::Pointer_Moved(QPoint at)
{
    QChart *chart = Chart_View->chart();
    const QPointF in_chart = chart->mapFromScene(Chart_View->mapToScene(at));
    const QRectF plot = chart->plotArea();
    if (!plot.contains(in_chart)) {
        Pointer_Left();
        return;
    }
    pointer_at = at;
    const auto ms = view_to_ms + static_cast<int64_t>(chart->mapToValue(in_chart, Series[0]).x() *
                                                      static_cast<qreal>(Time_Unit_Ms()));
    const Trend_Point *point = store.Nearest(ms, View_From_Ms(), view_to_ms);
    if (!point) {
        Pointer_Left();
        return;
    }
    Pointer_Label->setText(Values_At(ms));
    const qreal back = static_cast<qreal>(point->ms - view_to_ms) / static_cast<qreal>(Time_Unit_Ms());
    const qreal x = chart->mapToPosition(QPointF(back, 0), Series[0]).x();
    pointer_line->setLine(x, plot.top(), x, plot.bottom());
    pointer_line->show();
}

void Trend_Window::Pointer_Left()
{
    pointer_at.reset();
    // The keyboard's cursor shows again once the pointer has gone.
    if (cursor_ms) {
        Show_Cursor();
        return;
    }
    pointer_line->hide();
    Pointer_Label->setText(Hint());
}

void Trend_Window::Step_Cursor(int direction)
{
    if (store.Empty())
        return;
    // A step is a sixtieth of the span: 1 s, 10 s or 1 min.
    const int64_t step = Span_Ms() / 60;
    const int64_t from = View_From_Ms(), to = view_to_ms;
    const int64_t wanted = cursor_ms ? std::clamp(*cursor_ms + direction * step, from, to) : to;
    const Trend_Point *point = store.Nearest(wanted, from, to);
    if (!point)
        return;
    // Readings sparser than a step: go on to the next one that way.
    if (cursor_ms && point->ms == *cursor_ms) {
        const Trend_Point *next = direction < 0 ? store.Nearest(*cursor_ms - 1, from, *cursor_ms - 1)
                                                : store.Nearest(*cursor_ms + 1, *cursor_ms + 1, to);
        if (next)
            point = next;
    }
    cursor_ms = point->ms;
    Show_Cursor();
    Describe_Chart();
}

void Trend_Window::Show_Cursor()
{
    const Trend_Point *point = cursor_ms ? store.Nearest(*cursor_ms, View_From_Ms(), view_to_ms) : nullptr;
    if (!point) {
        cursor_ms.reset();
        Pointer_Left();
        return;
    }
    cursor_ms = point->ms;
    Pointer_Label->setText(Values_At(point->ms));
    QChart *chart = Chart_View->chart();
    const QRectF plot = chart->plotArea();
    const qreal back = static_cast<qreal>(point->ms - view_to_ms) / static_cast<qreal>(Time_Unit_Ms());
    const qreal x = chart->mapToPosition(QPointF(back, 0), Series[0]).x();
    pointer_line->setLine(x, plot.top(), x, plot.bottom());
    pointer_line->show();
}

QString Trend_Window::Chart_Description() const
{
    const QString span = Span_Box->currentText() + QStringLiteral(". ");
    if (cursor_ms)
        return span + QStringLiteral("Cursor at ") + Values_At(*cursor_ms);
    if (store.Empty())
        return span + QStringLiteral("No readings yet.");
    const Trend_Point *latest = store.Nearest(view_to_ms, View_From_Ms(), view_to_ms);
    if (!latest)
        return span + QStringLiteral("No readings in this span.");
    return span + QStringLiteral("Latest ") + Values_At(latest->ms);
}

void Trend_Window::Describe_Chart()
{
    const QString text = Chart_Description();
    if (Chart_View->accessibleDescription() != text)
        Chart_View->setAccessibleDescription(text);
}

void Trend_Window::keyPressEvent(QKeyEvent *event)
{
    // Esc puts the window away, as closing it does.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

QString Trend_Window::Hint() const
{
    if (store.Empty())
        return QStringLiteral("No readings yet. ") + QLatin1String(TREND_POINTER_HINT);
    const QDateTime latest = QDateTime::fromMSecsSinceEpoch(view_to_ms + wall_offset_ms);
    return QStringLiteral("Latest reading %1. ").arg(latest.toString(QStringLiteral("HH:mm:ss"))) +
           QLatin1String(TREND_POINTER_HINT);
}

void Trend_Window::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // What came while hidden shows at once.
    Redraw();
}

void Trend_Window::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    redraw_timer->stop();
}

void Trend_Window::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The plot's width sets how finely the span is drawn.
    stale = true;
    if (Drawing())
        Schedule_Redraw();
}

void Trend_Window::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && !isMinimized())
        Redraw();
}
