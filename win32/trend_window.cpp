/*
 * Draws a live chart of the voltages and current in a Trend_Store, with a bar above it for the
 * span, the pause and the values under the pointer. A new reading does not draw at once:
 * Readings_Added starts a timer, the timer invalidates the window if there is something new, and
 * WM_PAINT has Paint draw it off screen. Paint also moves view_to_ms_, the right end of the time
 * axis; the pointer's values and the hint are worked out from it, so they match what is drawn. The
 * store is held by reference and must outlive the window.
 */
#include "win32/trend_window.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "core/trend_axes.h"
#include "win32/main_window.h"
#include "win32/window_object.h"

namespace {

const wchar_t TREND_CLASS[] = L"Doririvi_Trend";
constexpr UINT_PTR REDRAW_TIMER = 1;
constexpr int SPAN_BOX_ID = 1, PAUSE_ID = 2;
// The controls stand at y 4 and are up to 24 high, so they end inside the bar; the chart begins
// below it.
constexpr int BAR_HEIGHT = 32;
// The margins hold the axis texts. Below the plot the time numbers start 11 down and the axis
// title 29 down, which the 52 at the bottom has to cover.
constexpr int MARGIN_LEFT = 56, MARGIN_RIGHT = 56, MARGIN_TOP = 28, MARGIN_BOTTOM = 52;
// Room between the plot's lower edge and the time axis's numbers, so that
// they keep clear of the lowest number of each value axis beside them.
constexpr int TIME_LABEL_GAP = 11;

std::wstring Number(double value)
{
    // %g drops trailing zeros: 12.5 gives "12.5" and 10 gives "10".
    wchar_t text[32];
    swprintf(text, 32, L"%g", value);
    return text;
}

// Store times are steady milliseconds; the wall clock says when.
Wall_Time Wall_Of(int64_t steady_ms)
{
    using namespace std::chrono;
    // The offset is taken afresh from both clocks. With the wall clock at 1,000,000 and the steady
    // clock at 400,000 it is 600,000, so a reading at 399,000 comes out as 999,000, one second
    // ago. After the system clock is set, old readings are shown by the new time.
    const auto offset = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() -
                        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return Wall_Time{milliseconds(steady_ms + offset)};
}

} // namespace

Trend_Window::Trend_Window(HINSTANCE instance, HWND owner, const Trend_Store &readings) : store_(readings)
{
    Register_Window_Class(instance, TREND_CLASS, Object_Window_Proc<Trend_Window>);
    // Created without WS_VISIBLE, so it stays hidden until Show. As an owned window it keeps above
    // its owner and is destroyed along with it. The last argument hands this object to the window
    // procedure.
    hwnd_ = CreateWindowExW(WS_EX_CONTROLPARENT, TREND_CLASS, L"Trend - Doririvi Manager",
                            WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT, 760, 440, owner,
                            nullptr, instance, this);
    // A negative height asks for the height of the characters, not of the whole cell.
    font_ = CreateFontW(-13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
    span_box_ = CreateWindowExW(0, L"COMBOBOX", nullptr, WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 8, 4,
                                120, 200, hwnd_, reinterpret_cast<HMENU>(SPAN_BOX_ID), instance, nullptr);
    // The entries go in by array order, so the box's index serves as span_. That index also picks
    // the span's length, redraw interval and time scale: all these tables need the same order.
    for (int minutes : TREND_SPAN_MINUTES) {
        wchar_t text[32];
        swprintf(text, 32, L"Last %d min", minutes);
        SendMessageW(span_box_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    // Setting the selection from code sends no CBN_SELCHANGE, so nothing is redrawn here.
    SendMessageW(span_box_, CB_SETCURSEL, span_, 0);
    // A check box that looks like a push button: it stays down while paused and changes its own
    // state on a click.
    pause_button_ = CreateWindowExW(0, L"BUTTON", L"Pause", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX | BS_PUSHLIKE,
                                    136, 4, 72, 24, hwnd_, reinterpret_cast<HMENU>(PAUSE_ID), instance, nullptr);
    pointer_label_ = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 220, 8, 520,
                                     18, hwnd_, nullptr, instance, nullptr);
    // Child windows do not take over a font from their parent.
    for (HWND child : {span_box_, pause_button_, pointer_label_})
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
}

Trend_Window::~Trend_Window()
{
    // If the owner went first, Windows has already destroyed this window. Otherwise the object's
    // pointer is cleared before DestroyWindow, which sends messages while it runs. The font goes
    // last, after the controls that use it.
    if (IsWindow(hwnd_)) {
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
    DeleteObject(font_);
}

void Trend_Window::Show()
{
    // SW_SHOW would leave a minimized window minimized.
    ShowWindow(hwnd_, IsIconic(hwnd_) ? SW_RESTORE : SW_SHOW);
    SetForegroundWindow(hwnd_);
    // What came while hidden shows at once.
    stale_ = true;
    InvalidateRect(hwnd_, nullptr, FALSE);
}

// A minimized window still counts as visible, hence the second test. This governs the drawings
// that new readings cause; WM_PAINT draws without asking, so a paused chart can still be resized
// or uncovered.
bool Trend_Window::Drawing() const { return IsWindowVisible(hwnd_) && !IsIconic(hwnd_) && !paused_; }

void Trend_Window::Readings_Added()
{
    // A reading skipped here is not lost: the store has it, and the next drawing takes it from
    // there.
    if (Drawing())
        Schedule();
}

void Trend_Window::Schedule()
{
    // The timer limits the pace. With an interval of 2000 ms and readings at 0, 500, 1000 and
    // 1500, the first starts it, the others return here, and one drawing at 2000 shows all four.
    if (timer_running_)
        return;
    // If no timer could be made the flag stays false, and the next reading tries again.
    timer_running_ = SetTimer(hwnd_, REDRAW_TIMER, TREND_REDRAW_MS[span_], nullptr) != 0;
}

void Trend_Window::Set_Paused(bool pause)
{
    if (pause == paused_)
        return;
    paused_ = pause;
    // Keeps the button right when the call did not come from a click. BM_SETCHECK sends no
    // BN_CLICKED, so this does not come back here.
    SendMessageW(pause_button_, BM_SETCHECK, pause ? BST_CHECKED : BST_UNCHECKED, 0);
    if (!pause) {
        // Back to the newest readings, whatever came while paused.
        stale_ = true;
        InvalidateRect(hwnd_, nullptr, FALSE);
    }
}

void Trend_Window::Text_At(HDC dc, int x, int y, const std::wstring &text, UINT align)
{
    SetTextAlign(dc, align);
    TextOutW(dc, x, y, text.c_str(), static_cast<int>(text.size()));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    // Finds the left edge of the text for the recorded box: for x 100 and a width of 30 it is 70
    // when right-aligned, 85 when centred and 100 otherwise.
    const int left = align == TA_RIGHT ? x - size.cx : align == TA_CENTER ? x - size.cx / 2 : x;
    drawn_texts_.push_back({text, {left, y, left + size.cx, y + size.cy}});
}

std::wstring Trend_Window::Values_At(int64_t ms) const
{
    // The search is limited to the time on view, so the pointer never reads a value that lies
    // outside the chart. No point there gives an empty text, for which Pointer_Moved shows the
    // hint.
    const Trend_Point *point = store_.Nearest(ms, view_to_ms_ - Span_Ms(), view_to_ms_);
    return point ? Wide_From_Utf8(Trend_Values_Text(*point, Wall_Of(point->ms))) : std::wstring();
}

RECT Trend_Window::Plot_Area() const
{
    RECT r;
    GetClientRect(hwnd_, &r);
    // A client area of 760 by 440 gives a plot from 56, 60 to 704, 388. In a very small window the
    // plot keeps 10 pixels each way, so it never turns inside out and its width and height stay
    // above zero.
    return {r.left + MARGIN_LEFT, r.top + BAR_HEIGHT + MARGIN_TOP, std::max(r.left + MARGIN_LEFT + 10, r.right - MARGIN_RIGHT),
            std::max(r.top + BAR_HEIGHT + MARGIN_TOP + 10, r.bottom - MARGIN_BOTTOM)};
}

void Trend_Window::Pointer_Moved(int x)
{
    const RECT plot = Plot_Area();
    // Only the horizontal place counts; above or below the plot the values are still shown.
    if (store_.Empty() || x < plot.left || x > plot.right) {
        Show_Hint();
        return;
    }
    // The reverse of the mapping in Paint: the left edge is the start of the view, the right edge
    // its end. In a plot 648 wide with ten minutes on view, 324 pixels in gives 300,000 ms, the
    // middle.
    const int64_t ms = view_to_ms_ - Span_Ms() + (x - plot.left) * Span_Ms() / std::max<LONG>(1, plot.right - plot.left);
    const std::wstring text = Values_At(ms);
    if (text.empty())
        Show_Hint();
    else
        SetWindowTextW(pointer_label_, text.c_str());
}

void Trend_Window::Show_Hint()
{
    const Wall_Time latest = Wall_Of(view_to_ms_);
    const std::wstring text = Wide_From_Utf8(Trend_Hint_Text(store_.Empty() ? nullptr : &latest));
    // Paint calls this with each drawing, so the label is set, and redrawn, only when its text
    // differs.
    if (Window_Text(pointer_label_) != text)
        SetWindowTextW(pointer_label_, text.c_str());
}

// Two value axes (volts left, amps right from zero), the time running back
// from the latest reading, and each series as a line through its samples.
void Trend_Window::Paint(HDC dc, const RECT &area)
{
    ++drawings_;
    drawn_texts_.clear();
    // From here the picture counts as current. WM_TIMER compares the generation noted next with
    // the store's, and skips the drawing if neither it nor stale_ calls for one.
    stale_ = false;
    drawn_generation_ = store_.Generation();
    // Paused, the view stays where it was.
    if (!store_.Empty() && !paused_)
        view_to_ms_ = store_.Latest().ms;
    FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
    const RECT plot = Plot_Area();
    FillRect(dc, &plot, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HGDIOBJ old_font = SelectObject(dc, font_);
    SetBkMode(dc, TRANSPARENT);

    const int64_t from_ms = view_to_ms_ - Span_Ms();
    // One column for every two pixels, but no fewer than 100: a plot 648 wide asks for 324.
    const int columns = std::max<int>(100, (plot.right - plot.left) / 2);
    std::vector<Trend_Store::Sample> samples[TREND_SERIES_COUNT];
    // The starting values double as marks for no data: volt_low stays above volt_high, and
    // amp_high below zero, until a sample arrives. The axes then fall back to 10 to 15 volts and
    // 10 amps.
    float volt_low = std::numeric_limits<float>::max(), volt_high = -volt_low, amp_high = -1;
    for (int s = 0; s < TREND_SERIES_COUNT; ++s) {
        store_.Span(s, from_ms, view_to_ms_, columns, samples[s]);
        for (const Trend_Store::Sample &sample : samples[s]) {
            if (Trend_Series_In_Amps(s)) {
                amp_high = std::max(amp_high, sample.value);
            } else {
                volt_low = std::min(volt_low, sample.value);
                volt_high = std::max(volt_high, sample.value);
            }
        }
    }
    const Trend_Axis_Range volts =
        volt_low <= volt_high ? Range_Around(volt_low, volt_high, 0) : Range_Around(10, 15, 0);
    // The amps take their number of steps from the volts, because the loop below draws one set of
    // grid lines and labels it on both sides. That needs both ranges to have as many ticks.
    const Trend_Axis_Range amps = Range_From_Zero(amp_high >= 0 ? amp_high : 10, volts.ticks - 1);
    const int width = plot.right - plot.left, height = plot.bottom - plot.top;
    // The screen's y grows downwards, so the value's share of the range is taken off the bottom.
    // On an axis from 10 to 15 in a plot 328 high, 12.5 lies 164 above the lower edge.
    auto y_of = [&](const Trend_Axis_Range &range, double value) {
        return plot.bottom - static_cast<int>(std::lround((value - range.from) / (range.to - range.from) * height));
    };

    // The grid and the value axes' labels.
    HPEN grid = CreatePen(PS_SOLID, 1, RGB(220, 220, 220));
    HGDIOBJ old_pen = SelectObject(dc, grid);
    const Trend_Series_Look amp_look = Trend_Amps_Look();
    for (int t = 0; t < volts.ticks; ++t) {
        const int y = plot.bottom - t * height / std::max(1, volts.ticks - 1);
        MoveToEx(dc, plot.left, y, nullptr);
        LineTo(dc, plot.right, y);
        SetTextColor(dc, RGB(0, 0, 0));
        // The 7 lifts the text by about half its height, so that the number stands level with its
        // line.
        Text_At(dc, plot.left - 4, y - 7, Number(volts.from + t * (volts.to - volts.from) / (volts.ticks - 1)), TA_RIGHT);
        SetTextColor(dc, RGB(amp_look.red, amp_look.green, amp_look.blue));
        Text_At(dc, plot.right + 4, y - 7, Number(amps.from + t * (amps.to - amps.from) / (amps.ticks - 1)), TA_LEFT);
    }
    const Trend_Time_Scale &scale = TREND_TIME_SCALES[span_];
    // Longer spans are numbered in minutes; a span of exactly one minute is not longer, so it gets
    // seconds.
    const int64_t unit = Span_Ms() > 60 * 1000 ? 60 * 1000 : 1000;
    SetTextColor(dc, RGB(0, 0, 0));
    // Ticks run from the oldest time to the latest. With ten minutes and, say, 11 ticks, tick 3 is
    // 600,000 - 180,000 = 420,000 ms back and reads "-7"; the last reads "0".
    for (int t = 0; t < scale.ticks; ++t) {
        const int x = plot.left + t * width / (scale.ticks - 1);
        MoveToEx(dc, x, plot.top, nullptr);
        LineTo(dc, x, plot.bottom);
        // Whole numbers: the latest reading's tick is "0", never "-0".
        const int64_t back = (Span_Ms() - t * Span_Ms() / (scale.ticks - 1)) / unit;
        Text_At(dc, x, plot.bottom + TIME_LABEL_GAP, std::to_wstring(-back), TA_CENTER);
    }
    Text_At(dc, (plot.left + plot.right) / 2, plot.bottom + TIME_LABEL_GAP + 18, Wide_From_Latin1(scale.title),
            TA_CENTER);
    Text_At(dc, plot.left, plot.top - 18, L"Volts", TA_LEFT);
    SetTextColor(dc, RGB(amp_look.red, amp_look.green, amp_look.blue));
    Text_At(dc, plot.right, plot.top - 18, L"Amps", TA_RIGHT);
    // A pen must not be deleted while it is selected in a device context, so the old one goes back
    // first.
    SelectObject(dc, old_pen);
    DeleteObject(grid);

    // The series, clipped to the plot.
    HRGN clip = CreateRectRgnIndirect(&plot);
    // Keeps the two-pixel lines from running over the margins and their labels. The device context
    // takes a copy of the region, so the region itself is still deleted below.
    SelectClipRgn(dc, clip);
    for (int s = 0; s < TREND_SERIES_COUNT; ++s) {
        const Trend_Series_Look look = Trend_Look(s);
        HPEN pen = CreatePen(PS_SOLID, 2, RGB(look.red, look.green, look.blue));
        HGDIOBJ previous = SelectObject(dc, pen);
        const Trend_Axis_Range &range = Trend_Series_In_Amps(s) ? amps : volts;
        std::vector<POINT> line;
        line.reserve(samples[s].size());
        for (const Trend_Store::Sample &sample : samples[s])
            line.push_back({plot.left + static_cast<LONG>((sample.ms - from_ms) * width / Span_Ms()),
                            y_of(range, sample.value)});
        // A line needs two points; a series with a single sample on view draws nothing.
        if (line.size() > 1)
            Polyline(dc, line.data(), static_cast<int>(line.size()));
        SelectObject(dc, previous);
        DeleteObject(pen);
    }
    // The clipping has to end here, as the legend stands outside the plot.
    SelectClipRgn(dc, nullptr);
    DeleteObject(clip);
    // The legend, above the plot.
    int x = plot.left + 60;
    // Each name moves the next one on by its own measured width and a gap of 16, so names of
    // different lengths do not overlap. The first starts 60 in, clear of the "Volts" title.
    for (int s = 0; s < TREND_SERIES_COUNT; ++s) {
        const Trend_Series_Look look = Trend_Look(s);
        SetTextColor(dc, RGB(look.red, look.green, look.blue));
        const std::wstring name = Wide_From_Latin1(look.name.c_str());
        Text_At(dc, x, plot.top - 18, name, TA_LEFT);
        SIZE size{};
        GetTextExtentPoint32W(dc, name.c_str(), static_cast<int>(name.size()), &size);
        x += size.cx + 16;
    }
    SelectObject(dc, old_font);
    // The hint follows the latest reading while no pointer reads the chart.
    if (pointer_x_)
        Pointer_Moved(*pointer_x_);
    else
        Show_Hint();
}

LRESULT Trend_Window::On_Message(UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_CLOSE:
        // Closing only puts it away; the readings are still kept.
        ShowWindow(hwnd_, SW_HIDE);
        // The timer and its flag go together: with the flag left true, Schedule would never start
        // a timer again after the window is shown.
        KillTimer(hwnd_, REDRAW_TIMER);
        timer_running_ = false;
        return 0;
    case WM_TIMER:
        // SetTimer repeats until it is killed. Ending it at the first tick means that without new
        // readings nothing runs.
        KillTimer(hwnd_, REDRAW_TIMER);
        timer_running_ = false;
        if (Drawing() && (stale_ || drawn_generation_ != store_.Generation()))
            InvalidateRect(hwnd_, nullptr, FALSE);
        return 0;
    case WM_SIZE:
        stale_ = true;
        InvalidateRect(hwnd_, nullptr, FALSE);
        return 0;
    case WM_COMMAND:
        // The button has already changed its state by the time this arrives, so the state read is
        // the new one.
        if (LOWORD(wparam) == PAUSE_ID && HIWORD(wparam) == BN_CLICKED)
            Set_Paused(SendMessageW(pause_button_, BM_GETCHECK, 0, 0) == BST_CHECKED);
        if (LOWORD(wparam) == SPAN_BOX_ID && HIWORD(wparam) == CBN_SELCHANGE) {
            // With nothing selected the box answers -1, which the clamp makes 0, so span_ stays a
            // valid index into the tables of three spans.
            span_ = std::clamp(static_cast<int>(SendMessageW(span_box_, CB_GETCURSEL, 0, 0)), 0, 2);
            stale_ = true;
            InvalidateRect(hwnd_, nullptr, FALSE);
        }
        return 0;
    case WM_MOUSEMOVE: {
        // One request brings one WM_MOUSELEAVE, so it is made anew whenever the pointer comes in,
        // which an empty pointer_x_ shows.
        if (!pointer_x_) {
            TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd_, 0};
            TrackMouseEvent(&track);
        }
        // The coordinate is signed, and the cast keeps a negative one negative. It is stored
        // because the chart moves on under a resting pointer: Paint reads the values at this place
        // again.
        pointer_x_ = static_cast<short>(LOWORD(lparam));
        Pointer_Moved(*pointer_x_);
        return 0;
    }
    case WM_MOUSELEAVE:
        pointer_x_.reset();
        Show_Hint();
        return 0;
    case WM_KEYDOWN:
        // Escape takes the same way as the close button, so it too hides the window and stops the
        // timer.
        if (wparam == VK_ESCAPE)
            PostMessageW(hwnd_, WM_CLOSE, 0, 0);
        return 0;
    // Says the background is done; otherwise Windows would clear the window before each drawing
    // and it would flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(hwnd_, &paint);
        RECT area;
        GetClientRect(hwnd_, &area);
        area.top = BAR_HEIGHT;
        // Drawn off screen, then shown at once: no flicker.
        HDC memory = CreateCompatibleDC(dc);
        // Made to match the window's context, not the memory one: a fresh memory context holds a
        // one-colour bitmap, and the chart would lose its colours.
        HBITMAP bitmap = CreateCompatibleBitmap(dc, area.right, area.bottom);
        HGDIOBJ old = SelectObject(memory, bitmap);
        RECT bar{0, 0, area.right, BAR_HEIGHT};
        FillRect(dc, &bar, GetSysColorBrush(COLOR_BTNFACE));
        Paint(memory, area);
        // The bitmap has the size of the client area, so both sides use the same coordinates. The
        // strip under the bar was never drawn in it and is left out of the copy.
        BitBlt(dc, 0, area.top, area.right, area.bottom - area.top, memory, 0, area.top, SRCCOPY);
        // The bitmap has to be out of the memory context before it can be deleted.
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        EndPaint(hwnd_, &paint);
        return 0;
    }
    default: return DefWindowProcW(hwnd_, message, wparam, lparam);
    }
}
