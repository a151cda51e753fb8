#pragma once
// The Win32 backend's control: its window (a common control or one of our own classes), the window
// its children go into (a scroll box's scrolled area; the window itself otherwise), and what the
// common controls do not keep themselves: the font asked for, the text colour, the cursor, the hint,
// the picture of an image, the timers of a form.

#include "controls.h"

#include <windows.h>
// Names of the program that the system's headers make macros of.
#undef MessageBox
#undef PostMessage
#undef TextOut

#include <functional>
#include <map>
#include <string>

namespace ui {

enum class TKind { Form, Panel, ScrollBox, Label, Image, CheckBox, RadioButton, Button, Edit, Memo, TrackBar, ProgressBar, LevelMeter, Timer };

struct TNative {
    TKind kind = TKind::Panel;
    HWND hwnd = nullptr;
    HWND client = nullptr;
    TControl* owner = nullptr;
    TFont font;          // as resolved: family and size filled in
    HFONT hfont = nullptr;
    TColor textColor = clDefault;
    TColor background = clDefault;
    TBevel bevel = TBevel::None;
    bool hand = false;
    std::wstring hint;
    HBITMAP picture = nullptr; // an image's
    int contentHeight = 0;     // a scroll box's scrolled area
    int scrolled = 0;          // how far it is scrolled
    int scrollWanted = 0;      // how far the user scrolled it: kept while its content is built anew
    HWND tooltip = nullptr;    // a form's hints
    std::map<UINT_PTR, TTimer*> timers; // a form's
    UINT_PTR timerId = 0;      // a timer's, on its form's window
    HWND timerWindow = nullptr;
    int interval = 0;
    bool running = false;
    std::function<void()> command; // a push button's click
    TNative* area = nullptr;       // a scroll box's scrolled area
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0; // a form's client size limits
    int dpi = 0; // a form's: its monitor's DPI, from its creation and each WM_DPICHANGED
    HWND Client() const { return client ? client : hwnd; }
};

inline HWND WindowOf(const TForm* form)
{
    return form ? form->Native().hwnd : nullptr;
}

// A letter key's press from the message loop goes to its form's OnLetterKey first: true when handled
// there (the message then goes no further).
bool DispatchLetterKey(const MSG& msg);
std::wstring Wide(const std::string& text); // UTF-8 to UTF-16
std::string Utf8(const std::wstring& text); // UTF-16 to UTF-8

} // namespace ui
