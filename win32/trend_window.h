// The trend drawn with GDI: input voltage, output voltage and output current
// against time from the session's Trend_Store, in a window of its own that
// closing only hides. It draws only while it shows and is not paused, and
// then at most as often as the span needs.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/trend_store.h"

class Trend_Window {
public:
    static constexpr int SPAN_MINUTES[] = {1, 10, 60};
    static constexpr int DEFAULT_SPAN = 1;
    // Least time between two drawings, by span.
    static constexpr int REDRAW_MS[] = {1000, 2000, 5000};

    Trend_Window(HINSTANCE instance, HWND owner, const Trend_Store &readings);
    ~Trend_Window();
    Trend_Window(const Trend_Window &) = delete;
    Trend_Window &operator=(const Trend_Window &) = delete;

    void Show();
    HWND Handle() const { return hwnd_; }
    HWND Span_Box() const { return span_box_; }
    HWND Pause_Button() const { return pause_button_; }
    HWND Pointer_Label() const { return pointer_label_; }
    // The store has a new reading: a drawing is due, unless paused or hidden.
    void Readings_Added();
    bool Paused() const { return paused_; }
    void Set_Paused(bool pause);
    int Span() const { return span_; }
    int64_t Span_Ms() const { return int64_t(SPAN_MINUTES[span_]) * 60 * 1000; }
    // Drawings so far, for tests of the pace.
    int Drawings() const { return drawings_; }
    // The readings at the store time nearest ms within the view.
    std::wstring Values_At(int64_t ms) const;
    // Each text the last drawing wrote on the chart, where it stands.
    struct Drawn_Text {
        std::wstring text;
        RECT box;
    };
    const std::vector<Drawn_Text> &Drawn_Texts() const { return drawn_texts_; }

private:
    template <class Window> friend LRESULT CALLBACK Object_Window_Proc(HWND, UINT, WPARAM, LPARAM);
    LRESULT On_Message(UINT message, WPARAM wparam, LPARAM lparam);
    void Paint(HDC dc, const RECT &area);
    RECT Plot_Area() const;
    bool Drawing() const;
    void Schedule();
    void Pointer_Moved(int x);
    void Show_Hint();
    void Text_At(HDC dc, int x, int y, const std::wstring &text, UINT align);

    const Trend_Store &store_;
    HWND hwnd_ = nullptr;
    HWND span_box_ = nullptr, pause_button_ = nullptr, pointer_label_ = nullptr;
    HFONT font_ = nullptr;
    int span_ = DEFAULT_SPAN;
    bool paused_ = false;
    bool timer_running_ = false;
    bool stale_ = true;
    uint64_t drawn_generation_ = 0;
    int64_t view_to_ms_ = 0;
    int drawings_ = 0;
    // Where the pointer stands over the window, while it does.
    std::optional<int> pointer_x_;
    std::vector<Drawn_Text> drawn_texts_;
};

// Milliseconds of the steady clock the store's times are in.
int64_t Steady_Ms();
