// The controls with the Win32 common controls (version 6, through the program's manifest). Texts are
// UTF-8 inside and UTF-16 at every call. Places and sizes are designed pixels at 96 dots per inch
// and scaled to the window's DPI.
#include "AppEvents.h"
#include "backend.h"
#include "native_win32.h"

#include "platform/system/utf16_win.h"

#include <commctrl.h>
#include <commdlg.h>
#include <dlgs.h>
#include <windowsx.h>

#include <algorithm>
#include <functional>
#include <optional>

namespace ui {

std::wstring Wide(const std::string& text)
{
    return platform::Utf16(text);
}

std::string Utf8(const std::wstring& text)
{
    return platform::Utf8(text);
}

namespace {

constexpr wchar_t FormClass[] = L"NorvaneForm";
constexpr wchar_t PanelClass[] = L"NorvanePanel";
// Lies above WM_APP, so ContainerProc never takes it for a message of the form's OnMessage, which
// gets WM_USER up to but not including WM_APP.
constexpr UINT WM_QUEUED = WM_APP + 1; // lParam: a std::function<void()>* to run and delete

TNative* NativeOf(HWND hwnd)
{
    // Null for a window whose pointer is not stored yet, as during CreateWindowExW, and for one
    // whose pointer TNativeDeleter has cleared. Callers have to test for it.
    return reinterpret_cast<TNative*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// The DPI Windows gives a new window: its monitor's (GetDpiForWindow, Windows 10 1607 on), else the
// screen's.
int WindowDpi(HWND hwnd)
{
    using GetDpiForWindow = UINT(WINAPI*)(HWND);
    // Looked up at run time, once, because a direct call would keep the program from starting on a
    // Windows whose user32.dll lacks the function.
    static const auto forWindow = reinterpret_cast<GetDpiForWindow>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (forWindow && hwnd)
        if (const UINT dpi = forWindow(hwnd))
            return int(dpi);
    HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return dpi > 0 ? dpi : 96;
}

// Designed pixels at 96 DPI to a window's and back, at the DPI of the form that holds it: each form
// follows its own monitor, and takes the new DPI when Windows moves it to a monitor of another one
// (WM_DPICHANGED).
int DpiOf(HWND hwnd)
{
    // While a form is being made it has no stored DPI yet, and the window is asked instead.
    // Controls do not keep a DPI of their own, so changing the form's changes the scale of all
    // that lies on it.
    const TNative* form = hwnd ? NativeOf(GetAncestor(hwnd, GA_ROOT)) : nullptr;
    return form && form->dpi ? form->dpi : WindowDpi(hwnd);
}
int Scale(HWND hwnd, int v)
{
    // MulDiv rounds to the nearest pixel: at 120 DPI, 11 becomes 13.75 and so 14. Unscale turns 14
    // into 11.2 and so back into 11.
    return MulDiv(v, DpiOf(hwnd), 96);
}
int Unscale(HWND hwnd, int v)
{
    return MulDiv(v, 96, DpiOf(hwnd));
}

COLORREF Ref(TColor c)
{
    // COLORREF has red in the low byte, the reverse of TColor: 0xFF8000 becomes 0x0080FF.
    return RGB(c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF);
}

std::wstring WindowText(HWND hwnd)
{
    // One more than the length, for the closing null that GetWindowTextW writes. The reported
    // length may be larger than the text, so the string is then cut to the count really copied.
    std::wstring text(size_t(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(size_t(GetWindowTextW(hwnd, text.data(), int(text.size()))));
    return text;
}

// A caption of a button or a label shows "&" as it is, not as the mark of a shortcut key.
std::wstring Mnemonicless(const std::string& text)
{
    std::wstring w;
    for (wchar_t c : Wide(text)) {
        w += c;
        if (c == L'&')
            w += L'&';
    }
    return w;
}

std::string FromMnemonicless(const std::wstring& text)
{
    std::wstring w;
    for (size_t i = 0; i < text.size(); ++i) {
        w += text[i];
        // Skips the second ampersand of a pair: "R&&D" gives "R&D". A single one stays.
        if (text[i] == L'&' && i + 1 < text.size() && text[i + 1] == L'&')
            ++i;
    }
    return Utf8(w);
}

void Fire(const std::function<void()>& handler)
{
    // The copy keeps the function alive while it runs, even if it replaces the member it came from
    // or destroys the control.
    const auto copy = handler;
    if (copy)
        Guarded(copy);
}

bool EnabledWithParents(HWND hwnd)
{
    // IsWindowEnabled tells of one window's own flag only, and a child of a disabled panel still
    // has its flag set. So the parents are asked as well.
    for (HWND w = hwnd; w; w = GetParent(w))
        if (!IsWindowEnabled(w))
            return false;
    return true;
}

// The font at the DPI of the window it is for.
HFONT MakeFont(const TFont& f, HWND hwnd, int width = 0)
{
    // A negative height asks for letters of that size, without the extra space above them. A width
    // of 0 leaves the letters at their natural width. The caller owns the font returned.
    HFONT font = CreateFontW(-Scale(hwnd, f.PixelSize), width, 0, 0, f.Bold ? FW_BOLD : FW_NORMAL, FALSE, f.Underline, FALSE,
                             DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                             DEFAULT_PITCH | FF_SWISS, Wide(f.Family).c_str());
    // The second call, which comes with a width, ends here, so the function calls itself once at
    // most.
    if (!f.Narrow || width)
        return font;
    // Narrowed: the family's letters at seven eighths of their width.
    HDC dc = GetDC(nullptr);
    // Text can be measured only with the font selected, and a font still selected must not be
    // deleted. Hence the order: select, measure, put the old one back, delete.
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    DeleteObject(font);
    // An average width of 8 becomes 7, and 6 becomes 42 / 8 = 5. At least 1, because 0 would mean
    // the natural width and start the narrowing again.
    return MakeFont(f, hwnd, std::max(1, int(tm.tmAveCharWidth) * 7 / 8));
}

void ApplyFont(TNative& n, const TFont& f)
{
    // Keeps the font in designed pixels, from which RescaleFonts can make it again at another DPI.
    n.font = f;
    HFONT old = n.hfont;
    n.hfont = MakeFont(f, n.hwnd);
    SendMessageW(n.hwnd, WM_SETFONT, WPARAM(n.hfont), TRUE);
    // Deleted only after the control has been given the new font, since it goes on drawing with
    // the handle it holds.
    if (old)
        DeleteObject(old);
}

// The form a window belongs to, for its hints.
TNative* FormOf(HWND hwnd)
{
    HWND root = GetAncestor(hwnd, GA_ROOT);
    return root ? NativeOf(root) : nullptr;
}

void SetTooltip(TNative& n)
{
    TNative* form = FormOf(n.hwnd);
    // A form gets no hint of its own, and before its tooltip window exists there is nowhere to
    // enter one.
    if (!form || !form->tooltip || form == &n)
        return;
    TOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    // The tool is named by its window handle, and the tooltip watches the mouse over that window
    // itself, so no messages need to be passed on to it.
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = GetParent(n.hwnd);
    ti.uId = UINT_PTR(n.hwnd);
    ti.lpszText = const_cast<wchar_t*>(n.hint.c_str());
    // Removed first, so that a new text replaces the old one. An empty hint ends with the removal.
    SendMessageW(form->tooltip, TTM_DELTOOLW, 0, LPARAM(&ti));
    if (!n.hint.empty())
        SendMessageW(form->tooltip, TTM_ADDTOOLW, 0, LPARAM(&ti));
}

void Clicked(TNative& n);

// What every control of ours and every common control of ours gets first: the hand cursor, the press
// on a progress bar.
LRESULT CALLBACK ControlSubclass(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data)
{
    auto* n = reinterpret_cast<TNative*>(data);
    switch (msg) {
    case WM_SETCURSOR:
        // Over the client area alone, so that a border or a scroll bar keeps its own cursor. TRUE
        // stops the default handling, which would set the arrow again.
        if (n->hand && LOWORD(lp) == HTCLIENT) {
            SetCursor(LoadCursorW(nullptr, IDC_HAND));
            return TRUE;
        }
        break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        // A disabled parent does not clear the bar's own flag, so the parents are checked too. The
        // x given to the handler is in designed pixels, as positions are elsewhere in the
        // controls.
        if (n->kind == TKind::ProgressBar && EnabledWithParents(hwnd)) {
            auto* bar = static_cast<TProgressBar*>(n->owner);
            const auto handler = bar->OnMouseDown;
            const int x = Unscale(hwnd, GET_X_LPARAM(lp));
            if (handler)
                Guarded([&] { handler(x); });
        }
        break;
    case WM_NCDESTROY:
        // This is the last message a window gets, and a subclass has to be taken off before the
        // window is gone.
        RemoveWindowSubclass(hwnd, ControlSubclass, 0);
        break;
    }
    return DefSubclassProc(hwnd, msg, wp, lp);
}

void Fill(HDC dc, const RECT& r, TColor c)
{
    HBRUSH b = CreateSolidBrush(c == clDefault ? GetSysColor(COLOR_BTNFACE) : Ref(c));
    FillRect(dc, &r, b);
    DeleteObject(b);
}

// The brush a child's background is painted with: its parent's colour.
HBRUSH BackgroundBrush(HWND parent)
{
    // The window that asks for a brush does not free it. Keeping one per colour means that
    // repeated painting makes no new ones.
    static std::map<TColor, HBRUSH> brushes;
    TNative* p = NativeOf(parent);
    const TColor c = p ? p->background : clDefault;
    if (c == clDefault)
        return GetSysColorBrush(COLOR_BTNFACE);
    // The entry is made on the first use of a colour, with a null brush that is filled in below.
    HBRUSH& b = brushes[c];
    if (!b)
        b = CreateSolidBrush(Ref(c));
    return b;
}

void ScrollTo(TNative& box, int pos);
void ScrollByUser(TNative& box, int pos);

// The fonts of a container's controls made anew at the window's DPI.
void RescaleFonts(const TContainer& container)
{
    // Controls() gives the direct children, so the function goes down into those that are
    // containers themselves.
    for (TControl* child : container.Controls()) {
        ApplyFont(child->Native(), child->Native().font);
        if (auto* inner = dynamic_cast<TContainer*>(child))
            RescaleFonts(*inner);
    }
}

// A form moved to a monitor of another DPI: new fonts, and the rectangle Windows suggests, whose
// resize puts every control at its place scaled to that DPI.
void ChangeDpi(TNative& form, int dpi, const RECT& suggested)
{
    // Set first, because Scale and MakeFont read the DPI from here.
    form.dpi = dpi;
    DeleteObject(form.hfont);
    form.hfont = MakeFont(form.font, form.hwnd);
    // The fonts come before the resize: placing a right-aligned label measures its text, which has
    // to be in the new font by then.
    RescaleFonts(*static_cast<TContainer*>(form.owner));
    SetWindowPos(form.hwnd, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Forms, panels and the scroll box's area: our own window classes. They hand their children's
// notifications to the children's controls.
LRESULT CALLBACK ContainerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    // Null for messages that arrive before the pointer is stored, such as those sent while the
    // window is created. The cases below test it for that reason.
    TNative* n = NativeOf(hwnd);
    switch (msg) {
    case WM_COMMAND:
        // Notifications from controls carry the control's handle here. Commands without one are
        // ignored.
        if (lp) {
            TNative* child = NativeOf(HWND(lp));
            const int code = HIWORD(wp);
            if (child && (code == BN_CLICKED || (child->kind == TKind::Label && code == STN_CLICKED)))
                Clicked(*child);
        }
        return 0;
    case WM_HSCROLL:
        // The track bar has already moved when this arrives. It also tells of the end of a drag,
        // so OnChange can run with the position unchanged.
        if (lp)
            if (TNative* child = NativeOf(HWND(lp)); child && child->kind == TKind::TrackBar)
                Fire(static_cast<TTrackBar*>(child->owner)->OnChange);
        return 0;
    case WM_VSCROLL:
        if (n && n->kind == TKind::ScrollBox) {
            SCROLLINFO si{};
            si.cbSize = sizeof si;
            // Asks for everything, including the track position, which has the full 32 bits. The
            // one packed into the message has 16.
            si.fMask = SIF_ALL;
            GetScrollInfo(hwnd, SB_VERT, &si);
            int pos = si.nPos;
            switch (LOWORD(wp)) {
            case SB_LINEUP: pos -= Scale(hwnd, 24); break;
            case SB_LINEDOWN: pos += Scale(hwnd, 24); break;
            case SB_PAGEUP: pos -= int(si.nPage); break;
            case SB_PAGEDOWN: pos += int(si.nPage); break;
            case SB_THUMBTRACK:
            case SB_THUMBPOSITION: pos = si.nTrackPos; break;
            }
            // The position may lie outside the content at this point. ScrollTo brings it back into
            // the range.
            ScrollByUser(*n, pos);
        }
        return 0;
    case WM_MOUSEWHEEL:
        if (n && n->kind == TKind::ScrollBox) {
            // Turning the wheel away from the user is positive and scrolls up, so the amount is
            // subtracted. At 96 DPI one notch of 120 moves 24 pixels. Multiplying before dividing
            // keeps the smaller steps of a fine wheel: 30 moves 6.
            ScrollByUser(*n, n->scrolled - GET_WHEEL_DELTA_WPARAM(wp) * Scale(hwnd, 24) / WHEEL_DELTA);
            return 0;
        }
        // Goes to DefWindowProcW, which passes the wheel on to the parent window. In this way it
        // reaches the scroll box from a panel inside it.
        break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
        HDC dc = HDC(wp);
        TNative* child = NativeOf(HWND(lp));
        // The letters are drawn without a box behind them, so the brush returned below shows
        // through.
        SetBkMode(dc, TRANSPARENT);
        if (child && child->textColor != clDefault && IsWindowEnabled(HWND(lp))) // disabled: the system's grey
            SetTextColor(dc, Ref(child->textColor));
        // A read-only edit box asks for its colours with the message meant for static text. The
        // memo gets the window colour here, or it would take on that of its panel.
        if (child && child->kind == TKind::Memo)
            return LRESULT(GetSysColorBrush(COLOR_WINDOW));
        return LRESULT(BackgroundBrush(hwnd));
    }
    case WM_ERASEBKGND: {
        if (n && n->kind == TKind::LevelMeter)
            return 1; // its picture covers it
        RECT r;
        GetClientRect(hwnd, &r);
        Fill(HDC(wp), r, n ? n->background : clDefault);
        return 1;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // BeginPaint and EndPaint go together: without them the window would stay marked as
        // unpainted and the message would come again and again.
        HDC dc = BeginPaint(hwnd, &ps);
        if (n && n->kind == TKind::LevelMeter) {
            // Edges are scaled, not widths, so that neighbours meet at any DPI. At 120 DPI a
            // rectangle that ends at 2 ends at pixel 3, and the next one, which starts at 2,
            // starts at pixel 3 too.
            for (const auto& [r, color] : static_cast<TLevelMeter*>(n->owner)->Picture(EnabledWithParents(hwnd)))
                Fill(dc, {Scale(hwnd, r.Left), Scale(hwnd, r.Top), Scale(hwnd, r.Right()), Scale(hwnd, r.Top + r.Height)},
                     color);
        } else if (n && n->kind == TKind::Image && n->picture) {
            HDC mem = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(mem, n->picture);
            BITMAP bm;
            GetObject(n->picture, sizeof bm, &bm);
            RECT r;
            GetClientRect(hwnd, &r);
            // Centred in the window. If the window is smaller than the picture, the offsets are
            // negative and the picture is cut evenly at both sides.
            BitBlt(dc, (r.right - bm.bmWidth) / 2, (r.bottom - bm.bmHeight) / 2, bm.bmWidth, bm.bmHeight, mem, 0, 0,
                   SRCCOPY);
            // The picture is released from the device context before that is deleted, since a
            // bitmap can be selected into one context at a time and TImage draws into it through
            // another.
            SelectObject(mem, old);
            DeleteDC(mem);
        } else if (n && n->bevel != TBevel::None) {
            RECT r;
            GetClientRect(hwnd, &r);
            DrawEdge(dc, &r, n->bevel == TBevel::Raised ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT);
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_LBUTTONUP:
        // These two kinds have no notification of their own, so the release of the button over
        // them is the click. The mouse is not captured, and a release outside the window does not
        // arrive here.
        if (n && n->kind == TKind::Image && EnabledWithParents(hwnd))
            Fire(static_cast<TImage*>(n->owner)->OnClick);
        else if (n && n->kind == TKind::LevelMeter && EnabledWithParents(hwnd))
            Fire(static_cast<TLevelMeter*>(n->owner)->OnClick);
        return 0;
    case WM_SETCURSOR:
        // Does for our own window classes what ControlSubclass does for the common controls, as
        // Make does not subclass the former.
        if (n && n->hand && LOWORD(lp) == HTCLIENT) {
            SetCursor(LoadCursorW(nullptr, IDC_HAND));
            return TRUE;
        }
        break;
    case WM_SIZE:
        if (n && n->kind == TKind::ScrollBox) {
            // Starts from the place the user chose and not from the present one, so a box that was
            // small for a moment goes back there when it grows.
            ScrollTo(*n, n->scrollWanted);
        } else if (n && n->owner) {
            static_cast<TContainer*>(n->owner)->Resized();
        }
        // The whole window, because a bevel and a centred picture move with its size and the old
        // ones would stay behind.
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETMINMAXINFO:
        // A minimum width of 0 means that no limits were set, as is the case while the form is
        // being created.
        if (n && n->kind == TKind::Form && n->minWidth) {
            auto* mm = reinterpret_cast<MINMAXINFO*>(lp);
            const DWORD style = DWORD(GetWindowLongPtrW(hwnd, GWL_STYLE));
            const DWORD ex = DWORD(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
            RECT lo{0, 0, Scale(hwnd, n->minWidth), Scale(hwnd, n->minHeight)};
            RECT hi{0, 0, Scale(hwnd, n->maxWidth), Scale(hwnd, n->maxHeight)};
            // The limits are sizes of the client area, while Windows wants those of the whole
            // window. This adds the frame and the caption, which makes left and top negative, so
            // the sizes are taken as differences.
            AdjustWindowRectEx(&lo, style, FALSE, ex);
            AdjustWindowRectEx(&hi, style, FALSE, ex);
            mm->ptMinTrackSize = {lo.right - lo.left, lo.bottom - lo.top};
            mm->ptMaxTrackSize = {hi.right - hi.left, hi.bottom - hi.top};
            return 0;
        }
        break;
    case WM_DPICHANGED:
        if (n && n->kind == TKind::Form) {
            // The message carries the new DPI in the high word and the suggested rectangle behind
            // lp.
            ChangeDpi(*n, HIWORD(wp), *reinterpret_cast<const RECT*>(lp));
            return 0;
        }
        break;
    case WM_TIMER:
        // A tick may still be in the queue when its timer is destroyed. The timer has left the map
        // by then, so the tick finds nothing and is dropped.
        if (n)
            if (auto t = n->timers.find(wp); t != n->timers.end())
                Fire(t->second->OnTimer);
        return 0;
    case WM_QUEUED: {
        auto* fn = reinterpret_cast<std::function<void()>*>(lp);
        Guarded(*fn);
        // Queue made the function with new and gave it away with the message, so it is deleted
        // here after its one run.
        delete fn;
        return 0;
    }
    case WM_CLOSE:
        if (n && n->kind == TKind::Form) {
            // Closing hides the form and keeps its window, so the same TForm can be shown again.
            // Returning 0 keeps DefWindowProcW from destroying it. Closing the main form also ends
            // the message loop.
            ShowWindow(hwnd, SW_HIDE);
            if (static_cast<TForm*>(n->owner)->Style() == TFormStyle::Main)
                PostQuitMessage(0);
            return 0;
        }
        break;
    }
    // The range for the program's own messages, which PostMessage sends. Anything outside it gets
    // the default handling and never reaches OnMessage.
    if (n && n->kind == TKind::Form && msg >= WM_USER && msg < WM_APP) {
        auto* form = static_cast<TForm*>(n->owner);
        const auto handler = form->OnMessage;
        if (handler)
            Guarded([&] { handler(msg, uintptr_t(wp), intptr_t(lp)); });
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

void RegisterClasses()
{
    // A class name can be registered once only, so the work sits in the initialiser of a static.
    // Later calls find it done.
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = ContainerProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        // The same structure serves twice: the panel class is registered without an icon, then the
        // name and the icons are set for the form class. Neither has a background brush, as
        // ContainerProc paints the background itself.
        wc.lpszClassName = PanelClass;
        RegisterClassExW(&wc);
        wc.lpszClassName = FormClass;
        wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(1));
        wc.hIconSm = wc.hIcon;
        RegisterClassExW(&wc);
        return true;
    }();
    (void)registered;
}

HWND ParentOf(TContainer* parent)
{
    return parent ? parent->Native().Client() : nullptr;
}

// A child window of the parent's for the control: hidden until the parent shows, placed by Place.
TNativePtr Make(TKind kind, TContainer* parent, const wchar_t* cls, const std::wstring& text, DWORD style,
                DWORD exStyle = 0)
{
    RegisterClasses();
    auto n = TNativePtr(new TNative);
    n->kind = kind;
    n->hwnd = CreateWindowExW(exStyle, cls, text.c_str(), WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style, 0, 0, 0, 0,
                              ParentOf(parent), nullptr, GetModuleHandleW(nullptr), nullptr);
    // Stored after the window exists, so messages sent during its creation find no TNative and get
    // default handling.
    SetWindowLongPtrW(n->hwnd, GWLP_USERDATA, LONG_PTR(n.get()));
    // Stacked as in the designer: a control made later lies above those made before it.
    SetWindowPos(n->hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Windows of the panel class have ContainerProc for this work and need no subclass.
    if (wcscmp(cls, PanelClass) != 0)
        SetWindowSubclass(n->hwnd, ControlSubclass, 0, DWORD_PTR(n.get()));
    // A control starts with the font its parent has at this moment. A later SetFont on the parent
    // does not reach it.
    ApplyFont(*n, parent ? parent->Native().font : TFont{.Family = "Tahoma", .PixelSize = 11});
    return n;
}

void Clicked(TNative& n)
{
    switch (n.kind) {
    case TKind::CheckBox: {
        auto* box = static_cast<TButtonControl*>(n.owner);
        // The box does not tick itself, as it has the plain check box style. SetChecked changes it
        // and runs OnClick, as it does for a change made by code.
        box->SetChecked(!box->Checked());
        break;
    }
    case TKind::RadioButton:
        // A click on the button already chosen changes nothing, and SetChecked then returns
        // without running the handler.
        static_cast<TButtonControl*>(n.owner)->SetChecked(true);
        break;
    case TKind::Button:
        if (n.command)
            n.command();
        break;
    case TKind::Label:
        Fire(static_cast<TLabel*>(n.owner)->OnClick);
        break;
    default:
        break;
    }
}

void ScrollTo(TNative& box, int pos)
{
    RECT r;
    GetClientRect(box.hwnd, &r);
    // The area is never smaller than the visible part, so short content still fills the box. A
    // content height of 100 in a box 200 tall gives an area of 200.
    const int content = std::max(Scale(box.hwnd, box.contentHeight), int(r.bottom));
    // With content of 500 and 200 visible, the position can go from 0 to 300.
    pos = std::clamp(pos, 0, std::max(0, content - int(r.bottom)));
    box.scrolled = pos;
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    // The range includes its last number, so content of 500 runs from 0 to 499. With a page of 200
    // Windows then stops the bar at 300, the same limit as above, and hides it when the page
    // covers the whole range.
    si.nMax = content - 1;
    si.nPage = UINT(r.bottom);
    si.nPos = pos;
    SetScrollInfo(box.hwnd, SB_VERT, &si, TRUE);
    GetClientRect(box.hwnd, &r); // the scroll bar may have come or gone
    // Scrolling moves the area up inside the box by the position. The controls keep their places
    // in the area and travel with it.
    SetWindowPos(box.client, nullptr, 0, -pos, r.right, content, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The user's scrolling is remembered: content that shrinks for a moment (every panel removed and
// the panels built anew) shows the box scrolled as far as it can, and as far as the user had it once
// the content is back.
void ScrollByUser(TNative& box, int pos)
{
    ScrollTo(box, pos);
    // Keeps the position after it was brought into the range, so that turning the wheel on past
    // the end does not add up and have to be turned back.
    box.scrollWanted = box.scrolled;
}

bool IsTopLevel(const TNative& n)
{
    return n.kind == TKind::Form;
}

} // namespace

void TNativeDeleter::operator()(TNative* native) const
{
    if (native->timerId && native->timerWindow)
        KillTimer(native->timerWindow, native->timerId);
    if (native->hwnd) {
        // Cleared first, so that messages sent while the window is destroyed find no TNative and
        // do not reach an owner that is itself being taken down.
        SetWindowLongPtrW(native->hwnd, GWLP_USERDATA, 0);
        DestroyWindow(native->hwnd);
    }
    // After the window, which may use its font until it is gone.
    if (native->hfont)
        DeleteObject(native->hfont);
    if (native->picture)
        DeleteObject(native->picture);
    // Deleted plainly and not through this deleter, because its window was a child of the box and
    // went with it. For other controls the pointer is null.
    delete native->area;
    delete native;
}

namespace backend {

TRect Bounds(const TNative& n)
{
    RECT w;
    GetWindowRect(n.hwnd, &w);
    // A form is given with its corner in screen pixels, frame included and not scaled, but with
    // the size of its client area in designed pixels.
    if (IsTopLevel(n)) {
        RECT c;
        GetClientRect(n.hwnd, &c);
        return {w.left, w.top, Unscale(n.hwnd, c.right), Unscale(n.hwnd, c.bottom)};
    }
    // Two points at once, the corners of the rectangle, from the screen to the parent's client
    // area.
    MapWindowPoints(HWND_DESKTOP, GetParent(n.hwnd), reinterpret_cast<POINT*>(&w), 2);
    return {Unscale(n.hwnd, w.left), Unscale(n.hwnd, w.top), Unscale(n.hwnd, w.right - w.left),
            Unscale(n.hwnd, w.bottom - w.top)};
}

void SetBounds(TNative& n, const TRect& r)
{
    TRect at = r;
    // A right-aligned label covers only its text at the right of its place: a static control paints
    // its whole window, and what lies under the rest (a bar's end) stays visible.
    if (n.kind == TKind::Label && (GetWindowLongPtrW(n.hwnd, GWL_STYLE) & SS_TYPEMASK) == SS_RIGHT) {
        // In a place from 10 to 110, text 30 wide goes to 80 with width 30. Text wider than the
        // place keeps the full width of 100.
        int w = 0, h = 0;
        NaturalSize(n, w, h);
        w = std::min(w, r.Width);
        at = {r.Right() - w, r.Top, w, r.Height};
    }
    SetWindowPos(n.hwnd, nullptr, Scale(n.hwnd, at.Left), Scale(n.hwnd, at.Top), Scale(n.hwnd, at.Width),
                 Scale(n.hwnd, at.Height),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void NaturalSize(const TNative& n, int& width, int& height)
{
    HDC dc = GetDC(n.hwnd);
    // A window's device context starts with the system font, not with the one the control was
    // given, so that is selected for measuring and put back after.
    HGDIOBJ old = SelectObject(dc, n.hfont);
    std::wstring text = WindowText(n.hwnd);
    // A width of 0 measures the text without wrapping and returns both sizes. Any other width is
    // kept and the text is wrapped in it to find the height.
    RECT r{0, 0, width ? Scale(n.hwnd, width) : 0, 0};
    UINT flags = DT_CALCRECT | DT_NOPREFIX;
    if (width)
        flags |= DT_WORDBREAK;
    // Empty text is measured as a space, so that it still has the height of a line.
    DrawTextW(dc, text.empty() ? L" " : text.c_str(), -1, &r, flags);
    SelectObject(dc, old);
    ReleaseDC(n.hwnd, dc);
    int w = Unscale(n.hwnd, r.right), h = Unscale(n.hwnd, r.bottom);
    // Room for the tick mark of the boxes and for the border of a button, added in designed pixels
    // after the text has been scaled back.
    if (n.kind == TKind::CheckBox || n.kind == TKind::RadioButton)
        w += 20;
    else if (n.kind == TKind::Button)
        w += 16, h += 8;
    if (!width)
        width = w;
    height = h;
}

void Repaint(TNative& n)
{
    // Without erasing first, which would make a level meter flicker: its picture covers the
    // background anyway.
    InvalidateRect(n.hwnd, nullptr, FALSE);
}

TNativePtr NewLevelMeter(TContainer* parent, TLevelMeter* meter, const std::string&)
{
    TNativePtr n = Make(TKind::LevelMeter, parent, PanelClass, L"", 0);
    n->owner = meter;
    return n;
}

} // namespace backend

// Every control.

bool TControl::Visible() const
{
    // Reads the window's own flag. IsWindowVisible would also be false for a control on a hidden
    // panel.
    return (GetWindowLongPtrW(native_->hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
}

namespace {

// A window whose place lies on no monitor (one unplugged since the place was saved) moves into the
// work area of the nearest monitor.
void OntoAMonitor(HWND hwnd)
{
    RECT r;
    GetWindowRect(hwnd, &r);
    // A window that touches any monitor, even by a corner, is left alone.
    if (MonitorFromRect(&r, MONITOR_DEFAULTTONULL))
        return;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST), &monitor))
        return;
    const RECT& work = monitor.rcWork;
    // On a work area from 0 to 1920 a window 800 wide that stood at 2500 goes to 1120. The inner
    // maximum keeps the upper limit from falling below the lower one, which std::clamp requires,
    // so a window wider than the area is put at its left edge.
    const int x = std::clamp(int(r.left), int(work.left), std::max(int(work.left), int(work.right - (r.right - r.left))));
    const int y = std::clamp(int(r.top), int(work.top), std::max(int(work.top), int(work.bottom - (r.bottom - r.top))));
    SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

void TControl::SetVisible(bool visible)
{
    // Checked at each showing, since the monitors may have changed while the form was hidden.
    if (visible && IsTopLevel(*native_))
        OntoAMonitor(native_->hwnd);
    ShowWindow(native_->hwnd, visible ? SW_SHOW : SW_HIDE);
}

bool TControl::Enabled() const
{
    return EnabledWithParents(native_->hwnd);
}

void TControl::SetEnabled(bool enabled)
{
    // Sets this window's flag only. Controls inside a disabled container keep theirs, so Enabled
    // asks the parents too.
    EnableWindow(native_->hwnd, enabled);
}

std::string TControl::Hint() const
{
    return Utf8(native_->hint);
}

void TControl::SetHint(const std::string& hint)
{
    // Stored before SetTooltip, which reads the text from here.
    native_->hint = Wide(hint);
    SetTooltip(*native_);
}

TCursor TControl::Cursor() const
{
    return native_->hand ? TCursor::HandPoint : TCursor::Default;
}

void TControl::SetCursor(TCursor cursor)
{
    // Takes effect the next time Windows asks for the cursor, when the mouse moves over the
    // control.
    native_->hand = cursor == TCursor::HandPoint;
}

TFont TControl::Font() const
{
    return native_->font;
}

void TControl::SetFont(const TFont& font)
{
    // Starts from the present font: an empty family, a size of 0 and flags that are false change
    // nothing. A call can add bold but not take it off.
    TFont f = native_->font;
    if (!font.Family.empty())
        f.Family = font.Family;
    if (font.PixelSize)
        f.PixelSize = font.PixelSize;
    f.Bold = f.Bold || font.Bold;
    f.Underline = f.Underline || font.Underline;
    f.Narrow = f.Narrow || font.Narrow;
    ApplyFont(*native_, f);
    // Children made later take the container's font; those made before keep theirs.
}

TColor TControl::TextColor() const
{
    // The default colour is reported as black, although the text is then drawn in the colour the
    // system gives.
    return native_->textColor == clDefault ? clBlack : native_->textColor;
}

void TControl::SetTextColor(TColor color)
{
    native_->textColor = color;
    // The colour is used when the control asks its container for it during painting. The
    // background is erased too, since the text is drawn transparently over the old one.
    InvalidateRect(native_->hwnd, nullptr, TRUE);
}

void TControl::ClickAt(int x, int y)
{
    HWND hwnd = native_->hwnd;
    // Windows keeps real mouse input from a disabled window but not messages sent by a program, so
    // the test is made here.
    if (!EnabledWithParents(hwnd))
        return;
    if (native_->kind == TKind::Button || native_->kind == TKind::CheckBox || native_->kind == TKind::RadioButton) {
        // The button notifies its parent as after a real click, so the call takes the usual way
        // through ContainerProc to Clicked.
        SendMessageW(hwnd, BM_CLICK, 0, 0);
        return;
    }
    const LPARAM at = MAKELPARAM(Scale(hwnd, x), Scale(hwnd, y));
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
    // The press may have run a handler that destroyed the window.
    if (IsWindow(hwnd))
        SendMessageW(hwnd, WM_LBUTTONUP, 0, at);
}

// Containers.

int TContainer::ClientWidth() const
{
    RECT r;
    GetClientRect(Native().Client(), &r);
    // A client rectangle starts at 0, so its right edge is its width.
    return Unscale(Native().hwnd, r.right);
}

int TContainer::ClientHeight() const
{
    RECT r;
    GetClientRect(Native().Client(), &r);
    return Unscale(Native().hwnd, r.bottom);
}

TPanel::TPanel(TContainer* parent, std::string name, TBevel bevel)
    : TContainer(parent, std::move(name), Make(TKind::Panel, parent, PanelClass, L"", WS_CLIPCHILDREN, WS_EX_CONTROLPARENT))
{
    Native().owner = this;
    Native().bevel = bevel;
    // Copied once, when the panel is made. A parent that changes its colour later does not pass it
    // on.
    Native().background = parent ? parent->Native().background : clDefault;
}

void TPanel::SetColor(TColor background)
{
    // Labels and boxes on the panel get this colour as well, as BackgroundBrush reads it from
    // their parent.
    Native().background = background;
    InvalidateRect(Native().hwnd, nullptr, TRUE);
}

TScrollBox::TScrollBox(TContainer* parent, std::string name)
    : TContainer(parent, std::move(name), Make(TKind::ScrollBox, parent, PanelClass, L"", WS_CLIPCHILDREN | WS_VSCROLL, WS_EX_CONTROLPARENT))
{
    TNative& n = Native();
    n.owner = this;
    // The box itself shows the scroll bar, and this inner window holds the controls and is moved
    // behind it. The controls are made in it because ParentOf asks for the client window.
    n.client = CreateWindowExW(WS_EX_CONTROLPARENT, PanelClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0, 0, n.hwnd,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
    // The scrolled area's resizes are the scroll box's: its children follow, and OnResize runs.
    n.area = new TNative;
    // A panel and not a scroll box, so that a resize of the area runs Resized instead of scrolling
    // again.
    n.area->kind = TKind::Panel;
    n.area->hwnd = n.client;
    n.area->owner = this;
    n.area->font = n.font;
    SetWindowLongPtrW(n.client, GWLP_USERDATA, LONG_PTR(n.area));
    ScrollTo(n, 0);
}

int TScrollBox::ClientWidth() const
{
    RECT r;
    GetClientRect(Native().hwnd, &r); // the visible width: the area is as wide
    return Unscale(Native().hwnd, r.right);
}

int TScrollBox::ClientHeight() const
{
    RECT r;
    // The height of the whole area, which can be larger than what is visible, while the width
    // above is the visible one.
    GetClientRect(Native().client, &r);
    return Unscale(Native().hwnd, r.bottom);
}

void TScrollBox::SetContentHeight(int height)
{
    Native().contentHeight = height;
    // If the user was at 300, and content of 500 in a box of 200 drops to 0 and comes back, the
    // box goes to 0 and then to 300 again, because the wanted position is not changed here.
    ScrollTo(Native(), Native().scrollWanted);
}

TForm::TForm(std::string name, TFormStyle style, TForm* owner)
    : TContainer(nullptr, std::move(name), TNativePtr(new TNative)), style_(style)
{
    RegisterClasses();
    TNative& n = Native();
    n.kind = TKind::Form;
    n.owner = this;
    n.font = {.Family = "Tahoma", .PixelSize = 11};
    // The main form can be sized by its border and minimised but has no maximise button. Other
    // forms have a fixed frame, stay on top and belong to the window of their owner.
    const DWORD ws = style == TFormStyle::Main ? WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_THICKFRAME
                                               : WS_POPUP | WS_CAPTION | WS_SYSMENU;
    const DWORD ex = style == TFormStyle::Main ? WS_EX_CONTROLPARENT : WS_EX_CONTROLPARENT | WS_EX_DLGMODALFRAME | WS_EX_TOPMOST;
    n.hwnd = CreateWindowExW(ex, FormClass, L"", ws | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT, 100, 100,
                             WindowOf(owner), nullptr, GetModuleHandleW(nullptr), nullptr);
    // Stored before the DPI and the font are made, because MakeFont finds the DPI through this
    // pointer.
    SetWindowLongPtrW(n.hwnd, GWLP_USERDATA, LONG_PTR(&n));
    n.dpi = WindowDpi(n.hwnd);
    n.hfont = MakeFont(n.font, n.hwnd);
    // One tooltip window serves all hints on the form. It is owned by the form's window, so
    // Windows destroys it along with that.
    n.tooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, n.hwnd, nullptr, GetModuleHandleW(nullptr),
                                nullptr);
}

bool DispatchLetterKey(const MSG& msg)
{
    // Letter keys keep their virtual-key codes in every layout of Cyrillic and Latin keyboards. While no
    // control has the keyboard (the button that had it was hidden), the active window gets the key as
    // a system key, without Alt.
    const bool key = msg.message == WM_KEYDOWN || (msg.message == WM_SYSKEYDOWN && !(msg.lParam & (1 << 29)));
    // Bit 30 is set when the key was down already, which leaves out the repeats of a held key. The
    // codes of letter keys equal their capitals, so the code itself is passed on as the letter.
    // Combinations with Ctrl or Alt are left alone.
    if (!key || msg.wParam < 'A' || msg.wParam > 'Z' || (msg.lParam & (1 << 30)) ||
        (GetKeyState(VK_CONTROL) & 0x8000) || (GetKeyState(VK_MENU) & 0x8000))
        return false;
    TNative* root = msg.hwnd ? NativeOf(GetAncestor(msg.hwnd, GA_ROOT)) : nullptr;
    auto* form = root && root->kind == TKind::Form ? static_cast<TForm*>(root->owner) : nullptr;
    const auto handler = form ? form->OnLetterKey : nullptr;
    bool handled = false;
    if (handler)
        Guarded([&] { handled = handler(char(msg.wParam)); });
    // True means that the form used the key and the message should go no further.
    return handled;
}

void TForm::PressLetterKey(char letter)
{
    HWND focus = GetFocus();
    // The control that has the keyboard, if it is on this form, else the form itself. The focus
    // may be on another form.
    HWND target = focus && GetAncestor(focus, GA_ROOT) == Native().hwnd ? focus : Native().hwnd;
    // The last number of the key message is a repeat count of 1 with all flags clear, so it passes
    // as the first press of a key.
    const MSG msg{target, WM_KEYDOWN, WPARAM(letter), 1, 0, {}};
    // A letter that the form does not use goes to the control as an ordinary key message.
    if (!DispatchLetterKey(msg))
        SendMessageW(target, WM_KEYDOWN, WPARAM(letter), 1);
}

std::string TForm::Caption() const
{
    return Utf8(WindowText(Native().hwnd));
}

void TForm::SetCaption(const std::string& caption)
{
    SetWindowTextW(Native().hwnd, Wide(caption).c_str());
}

void TForm::SetSizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight)
{
    TNative& n = Native();
    // Kept for WM_GETMINMAXINFO, in designed pixels. The present size does not change until
    // Windows next asks for the limits.
    n.minWidth = minWidth, n.minHeight = minHeight, n.maxWidth = maxWidth, n.maxHeight = maxHeight;
}

TRect TForm::SizeLimits() const
{
    const TNative& n = Native();
    return {n.minWidth, n.minHeight, n.maxWidth, n.maxHeight};
}

int TForm::ScreenLeft() const
{
    RECT r;
    GetWindowRect(Native().hwnd, &r);
    // In screen pixels, not scaled, as MoveTo takes them. A position saved here can be given back
    // unchanged.
    return r.left;
}

int TForm::ScreenTop() const
{
    RECT r;
    GetWindowRect(Native().hwnd, &r);
    return r.top;
}

void TForm::MoveTo(int left, int top)
{
    SetWindowPos(Native().hwnd, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::Resize(int clientWidth, int clientHeight)
{
    HWND hwnd = Native().hwnd;
    RECT r{0, 0, Scale(hwnd, clientWidth), Scale(hwnd, clientHeight)};
    // Turns the wanted client size into the size of the whole window, frame and caption included.
    AdjustWindowRectEx(&r, DWORD(GetWindowLongPtrW(hwnd, GWL_STYLE)), FALSE, DWORD(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)));
    SetWindowPos(hwnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::ShowOver(const TForm* other)
{
    HWND hwnd = Native().hwnd;
    if (HWND o = WindowOf(other)) {
        RECT ro, r;
        GetWindowRect(o, &ro);
        GetWindowRect(hwnd, &r);
        const int w = r.right - r.left, h = r.bottom - r.top;
        // Puts the middle of this form over the middle of the other: over a window from 100 to 900
        // a form 400 wide goes to (1000 - 400) / 2 = 300. Without the other form the place is
        // kept.
        SetWindowPos(hwnd, HWND_TOPMOST, (ro.left + ro.right - w) / 2, (ro.top + ro.bottom - h) / 2, 0, 0, SWP_NOSIZE);
    }
    ShowWindow(hwnd, SW_SHOW);
    SetForegroundWindow(hwnd);
}

bool TForm::SaveImage(const std::string&) const
{
    return false; // the pictures of the Windows window are taken from the screen
}

void TForm::PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // Returns at once from any thread, and the form's thread handles the message. It has to lie
    // from WM_USER up to below WM_APP to reach OnMessage.
    PostMessageW(Native().hwnd, message, WPARAM(wParam), LPARAM(lParam));
}

void TForm::Queue(std::function<void()> fn)
{
    auto* queued = new std::function<void()>(std::move(fn));
    // Once the message is in the queue, the function belongs to the WM_QUEUED case, which deletes
    // it. If posting fails, nobody else will, so it is deleted here.
    if (!PostMessageW(Native().hwnd, WM_QUEUED, 0, LPARAM(queued)))
        delete queued;
}

// Labels and the image.

TLabel::TLabel(TContainer* parent, std::string name, const std::string& caption)
    : TLabel(parent, std::move(name), Make(TKind::Label, parent, WC_STATICW, Mnemonicless(caption), SS_NOTIFY | SS_LEFTNOWORDWRAP))
{
}

TLabel::TLabel(TContainer* parent, std::string name, TNativePtr native)
    : TControl(parent, std::move(name), std::move(native))
{
    // A click on the text is looked up through this pointer to find OnClick.
    Native().owner = this;
}

std::string TLabel::Caption() const
{
    return FromMnemonicless(WindowText(Native().hwnd));
}

void TLabel::SetCaption(const std::string& caption)
{
    SetWindowTextW(Native().hwnd, Mnemonicless(caption).c_str());
}

void TLabel::SetWordWrap(bool wrap)
{
    HWND h = Native().hwnd;
    // The low bits hold one number for the kind of text, not separate flags, so the old kind has
    // to be cleared first. Wrapping and right alignment share them, and the later of the two calls
    // decides.
    LONG_PTR style = GetWindowLongPtrW(h, GWL_STYLE) & ~LONG_PTR(SS_TYPEMASK);
    SetWindowLongPtrW(h, GWL_STYLE, style | (wrap ? SS_LEFT : SS_LEFTNOWORDWRAP));
}

void TLabel::SetAlignRight(bool right)
{
    HWND h = Native().hwnd;
    LONG_PTR style = GetWindowLongPtrW(h, GWL_STYLE) & ~LONG_PTR(SS_TYPEMASK);
    // SetBounds reads this style to narrow a right-aligned label to its text, so it should be set
    // before the label is placed.
    SetWindowLongPtrW(h, GWL_STYLE, style | (right ? SS_RIGHT : SS_LEFTNOWORDWRAP));
}

void TLabel::AutoSize()
{
    // A width of 0 asks for the natural size of the text without wrapping.
    int w = 0, h = 0;
    backend::NaturalSize(Native(), w, h);
    SetSize(w, h);
}

std::string TLabel::Elided(const std::string& text, int width) const
{
    HDC dc = GetDC(Native().hwnd);
    HGDIOBJ old = SelectObject(dc, Native().hfont);
    std::wstring w = Wide(text);
    auto fits = [&](const std::wstring& s) {
        SIZE size{};
        GetTextExtentPoint32W(dc, s.c_str(), int(s.size()), &size);
        // The text is measured in window pixels, so the designed width is scaled before they are
        // compared.
        return size.cx <= Scale(Native().hwnd, width);
    };
    std::wstring result = w;
    if (!fits(w)) {
        // Drops letters from the end until the rest fits together with the ellipsis. If not even
        // one letter fits, the result is the ellipsis alone.
        while (!w.empty() && !fits(w + L"\u2026"))
            w.pop_back();
        result = w + L"\u2026";
    }
    SelectObject(dc, old);
    ReleaseDC(Native().hwnd, dc);
    return Utf8(result);
}

TImage::TImage(TContainer* parent, std::string name, int width, int height)
    : TControl(parent, std::move(name), Make(TKind::Image, parent, PanelClass, L"", 0))
{
    TNative& n = Native();
    n.kind = TKind::Image;
    n.owner = this;
    n.background = clWhite;
    HDC screen = GetDC(nullptr);
    // Made to match the screen, because a fresh memory device context would give a picture in
    // black and white only.
    n.picture = CreateCompatibleBitmap(screen, Scale(n.hwnd, width), Scale(n.hwnd, height));
    ReleaseDC(nullptr, screen);
    // A new bitmap has no defined content, so it is painted white at once.
    FillRect({0, 0, width, height}, clWhite);
}

void TImage::FillRect(TRect r, TColor color)
{
    HDC mem = CreateCompatibleDC(nullptr);
    // Drawing goes into the stored bitmap, which WM_PAINT later copies to the window. That way the
    // picture survives being covered or hidden.
    HGDIOBJ old = SelectObject(mem, Native().picture);
    const HWND hwnd = Native().hwnd;
    const RECT rc{Scale(hwnd, r.Left), Scale(hwnd, r.Top), Scale(hwnd, r.Right()), Scale(hwnd, r.Top + r.Height)};
    Fill(mem, rc, color);
    SelectObject(mem, old);
    DeleteDC(mem);
    InvalidateRect(Native().hwnd, nullptr, TRUE);
}

void TImage::TextOut(TRect r, const std::string& text, const TFont& font, TColor color)
{
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, Native().picture);
    TFont f = font;
    // An empty family, or this name for a generic one, becomes Tahoma.
    if (f.Family == "Sans Serif" || f.Family.empty())
        f.Family = "Tahoma";
    const HWND hwnd = Native().hwnd;
    HFONT hf = MakeFont(f, hwnd);
    HGDIOBJ oldFont = SelectObject(mem, hf);
    // The next call names the global function on purpose, as inside this class the plain name
    // means TControl's own method.
    SetBkMode(mem, TRANSPARENT);
    ::SetTextColor(mem, Ref(color));
    RECT rc{Scale(hwnd, r.Left), Scale(hwnd, r.Top), Scale(hwnd, r.Right()), Scale(hwnd, r.Top + r.Height)};
    const std::wstring w = Wide(text);
    // Vertical centring works for a single line only, hence the two flags together. "&" is drawn
    // as it is.
    DrawTextW(mem, w.c_str(), int(w.size()), &rc, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    // Both objects are taken out of the device context before the font and the context are
    // deleted.
    SelectObject(mem, oldFont);
    DeleteObject(hf);
    SelectObject(mem, old);
    DeleteDC(mem);
    InvalidateRect(Native().hwnd, nullptr, TRUE);
}

// Check boxes and radio buttons: the program ticks them itself, so that a tick from code and the
// user's click run the same handler.

std::string TButtonControl::Caption() const
{
    return FromMnemonicless(WindowText(Native().hwnd));
}

bool TButtonControl::Checked() const
{
    return SendMessageW(Native().hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TButtonControl::SetChecked(bool checked)
{
    // No change, no handler. This also ends the matter if a handler sets the same state again.
    if (Checked() == checked)
        return;
    SendMessageW(Native().hwnd, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    const bool radio = Native().kind == TKind::RadioButton;
    // The plain radio button style does not clear the others, so it is done here for the buttons
    // of the same parent. They are changed by message and not through SetChecked, and so do not
    // run their handlers.
    if (radio && checked && Parent())
        for (TControl* sibling : Parent()->Controls())
            if (sibling != this && sibling->Native().kind == TKind::RadioButton)
                SendMessageW(sibling->Native().hwnd, BM_SETCHECK, BST_UNCHECKED, 0);
    // A check box reports both ways, a radio button only when it is chosen.
    if (!radio || checked)
        Fire(OnClick);
}

TCheckBox::TCheckBox(TContainer* parent, std::string name, const std::string& caption)
    : TButtonControl(parent, std::move(name), Make(TKind::CheckBox, parent, WC_BUTTONW, Mnemonicless(caption), BS_CHECKBOX | WS_TABSTOP))
{
    Native().owner = this;
}

TRadioButton::TRadioButton(TContainer* parent, std::string name, const std::string& caption)
    : TButtonControl(parent, std::move(name), Make(TKind::RadioButton, parent, WC_BUTTONW, Mnemonicless(caption), BS_RADIOBUTTON | WS_TABSTOP))
{
    Native().owner = this;
}

// Buttons.

TButton::TButton(TContainer* parent, std::string name, const std::string& caption)
    : TControl(parent, std::move(name), Make(TKind::Button, parent, WC_BUTTONW, Mnemonicless(caption), BS_PUSHBUTTON | WS_TABSTOP))
{
    Native().owner = this;
    // A click comes from ContainerProc to the free function Clicked, which runs this.
    Native().command = [this] { Clicked(); };
}

TButton::TButton(TContainer* parent, std::string name, TAction* action) : TButton(parent, std::move(name), "")
{
    action_ = action;
    // Listed before Update, so that the update can reach the new button.
    action->buttons_.push_back(this);
    action->Update();
}

std::string TButton::Caption() const
{
    return FromMnemonicless(WindowText(Native().hwnd));
}

void TButton::SetCaption(const std::string& caption)
{
    SetWindowTextW(Native().hwnd, Mnemonicless(caption).c_str());
}

// The edit box and the memo.

TEdit::TEdit(TContainer* parent, std::string name)
    : TControl(parent, std::move(name), Make(TKind::Edit, parent, WC_EDITW, L"", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE))
{
    Native().owner = this;
}

std::string TEdit::Text() const
{
    return Utf8(WindowText(Native().hwnd));
}

void TEdit::SetText(const std::string& text)
{
    SetWindowTextW(Native().hwnd, Wide(text).c_str());
}

TMemo::TMemo(TContainer* parent, std::string name)
    : TControl(parent, std::move(name),
               Make(TKind::Memo, parent, WC_EDITW, L"", ES_MULTILINE | ES_READONLY | ES_AUTOHSCROLL | WS_VSCROLL, WS_EX_CLIENTEDGE))
{
    Native().owner = this;
    // Replaces the font taken from the parent. It is stored like any other, so a change of DPI
    // keeps it.
    ApplyFont(Native(), {.Family = "Courier New", .PixelSize = 13});
}

bool TMemo::ReadOnly() const
{
    return (GetWindowLongPtrW(Native().hwnd, GWL_STYLE) & ES_READONLY) != 0;
}

std::vector<std::string> TMemo::Lines() const
{
    std::vector<std::string> lines;
    const std::string text = Utf8(WindowText(Native().hwnd));
    // Empty text means no lines, not one empty line.
    if (text.empty())
        return lines;
    for (size_t at = 0;;) {
        // The edit control separates lines with these two characters, so the search goes on 2
        // further. "a\r\n\r\nb" gives "a", an empty line and "b".
        const size_t end = text.find("\r\n", at);
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            break;
        at = end + 2;
    }
    return lines;
}

void TMemo::Add(const std::string& line)
{
    HWND h = Native().hwnd;
    // The break goes in front of the line and not behind it, so the memo never ends in an empty
    // line that was not added.
    const std::wstring add = (GetWindowTextLengthW(h) ? L"\r\n" : L"") + Wide(line);
    const int end = GetWindowTextLengthW(h);
    // Puts the caret at the end, with nothing selected, so that the next message inserts there. It
    // works although the memo is read-only to the user, and leaves nothing to undo.
    SendMessageW(h, EM_SETSEL, end, end);
    SendMessageW(h, EM_REPLACESEL, FALSE, LPARAM(add.c_str()));
}

void TMemo::Clear()
{
    SetWindowTextW(Native().hwnd, L"");
}

// Track bars and progress bars.

TTrackBar::TTrackBar(TContainer* parent, std::string name, int min, int max, int lineSize, int pageSize, bool marks)
    : TControl(parent, std::move(name),
               Make(TKind::TrackBar, parent, TRACKBAR_CLASSW, L"",
                    TBS_HORZ | WS_TABSTOP | (marks ? TBS_AUTOTICKS | TBS_BOTTOM : TBS_NOTICKS)))
{
    HWND h = Native().hwnd;
    Native().owner = this;
    // Not redrawn yet. The bar is redrawn once, when the maximum is set as well.
    SendMessageW(h, TBM_SETRANGEMIN, FALSE, min);
    SendMessageW(h, TBM_SETRANGEMAX, TRUE, max);
    SendMessageW(h, TBM_SETLINESIZE, 0, lineSize);
    SendMessageW(h, TBM_SETPAGESIZE, 0, pageSize);
    if (marks)
        SendMessageW(h, TBM_SETTICFREQ, 1, 0);
}

int TTrackBar::Min() const
{
    return int(SendMessageW(Native().hwnd, TBM_GETRANGEMIN, 0, 0));
}

int TTrackBar::Max() const
{
    return int(SendMessageW(Native().hwnd, TBM_GETRANGEMAX, 0, 0));
}

int TTrackBar::Position() const
{
    return int(SendMessageW(Native().hwnd, TBM_GETPOS, 0, 0));
}

void TTrackBar::SetPosition(int position)
{
    // Brought into the range before the comparison, so that setting 15 on a bar that stands at its
    // maximum of 10 counts as no change.
    position = std::clamp(position, Min(), Max());
    if (position == Position())
        return;
    SendMessageW(Native().hwnd, TBM_SETPOS, TRUE, position);
    // The track bar tells its parent of moves by the user but not of this message, so the handler
    // is run here.
    Fire(OnChange);
}

TProgressBar::TProgressBar(TContainer* parent, std::string name, int max)
    : TControl(parent, std::move(name), Make(TKind::ProgressBar, parent, PROGRESS_CLASSW, L"", 0))
{
    Native().owner = this;
    // This message takes full 32-bit limits, where the older one has 16 bits.
    SendMessageW(Native().hwnd, PBM_SETRANGE32, 0, max);
    SendMessageW(Native().hwnd, PBM_SETPOS, 0, 0);
}

int TProgressBar::Max() const
{
    // FALSE asks for the upper limit.
    return int(SendMessageW(Native().hwnd, PBM_GETRANGE, FALSE, 0));
}

void TProgressBar::SetMax(int max)
{
    SendMessageW(Native().hwnd, PBM_SETRANGE32, 0, max);
}

int TProgressBar::Position() const
{
    return int(SendMessageW(Native().hwnd, PBM_GETPOS, 0, 0));
}

void TProgressBar::SetPosition(int position)
{
    SendMessageW(Native().hwnd, PBM_SETPOS, position, 0);
}

// Timers: on their form's window.

TTimer::TTimer(TForm* owner, std::string name, int interval) : name_(std::move(name)), native_(new TNative)
{
    native_->kind = TKind::Timer;
    native_->timerWindow = owner->Native().hwnd;
    // The object's own address serves as the number of the timer, so no two timers on a form can
    // share one.
    native_->timerId = UINT_PTR(this);
    native_->interval = interval;
    // Entered before the timer starts, as WM_TIMER finds the timer through this map.
    owner->Native().timers[native_->timerId] = this;
    owner->timers_.emplace_back(this);
    SetEnabled(true);
}

TTimer::~TTimer()
{
    // Null if the form's window was taken down first, and then there is no map left to clean. The
    // system timer itself is stopped afterwards, when native_ is released.
    if (TNative* form = NativeOf(native_->timerWindow))
        form->timers.erase(native_->timerId);
}

bool TTimer::Enabled() const
{
    return native_->running;
}

void TTimer::SetEnabled(bool enabled)
{
    native_->running = enabled;
    // Setting a timer that is already running replaces it and starts its interval again.
    if (enabled)
        SetTimer(native_->timerWindow, native_->timerId, UINT(native_->interval), nullptr);
    else
        KillTimer(native_->timerWindow, native_->timerId);
}

int TTimer::Interval() const
{
    return native_->interval;
}

void TTimer::SetInterval(int ms)
{
    native_->interval = ms;
    // A stopped timer only remembers the new interval and uses it at the next start.
    if (native_->running)
        SetTimer(native_->timerWindow, native_->timerId, UINT(ms), nullptr);
}

// The save dialog.

namespace {

// The outer value says whether an answer is waiting. The inner one is the name to type, or empty
// to cancel.
std::optional<std::optional<std::string>> g_answer; // the answer for the next dialog, when one is set

UINT_PTR CALLBACK AnswerHook(HWND dlg, UINT msg, WPARAM, LPARAM lp)
{
    if (msg == WM_NOTIFY && reinterpret_cast<OFNOTIFYW*>(lp)->hdr.code == CDN_INITDONE && g_answer) {
        // The hook gets a child window of the dialog. The dialog with the name field and the
        // buttons is its parent.
        HWND box = GetParent(dlg);
        const std::optional<std::string> typed = *g_answer;
        // Used up before it is carried out, so one answer serves one dialog.
        g_answer.reset();
        if (typed) {
            // The name is sent and is in place at once, while the button is posted and works only
            // when the dialog has finished starting.
            SendMessageW(box, CDM_SETCONTROLTEXT, cmb13, LPARAM(Wide(*typed).c_str()));
            PostMessageW(box, WM_COMMAND, IDOK, 0);
        } else {
            PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
        }
    }
    return 0;
}

} // namespace

bool TSaveDialog::Execute(TForm* owner)
{
    std::wstring filter = Wide(Filter);
    // Windows wants the descriptions and patterns separated by nulls, with an empty string at the
    // end of the list, hence the nulls added below.
    std::replace(filter.begin(), filter.end(), L'|', L'\0');
    filter.append(2, L'\0');
    const std::wstring ext = Wide(DefaultExt), dir = Wide(InitialDir);
    // Room for a long path: Windows takes names of up to 32767 characters.
    std::wstring file(32768, L'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = WindowOf(owner);
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = DWORD(file.size());
    // Null leaves the choice of the first folder to Windows.
    ofn.lpstrInitialDir = dir.empty() ? nullptr : dir.c_str();
    ofn.lpstrDefExt = ext.empty() ? nullptr : ext.c_str();
    // The program's current folder stays where it was.
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    // The hook is set only when an answer is waiting, so a dialog meant for the user runs without
    // it.
    if (g_answer) {
        ofn.Flags |= OFN_ENABLEHOOK;
        ofn.lpfnHook = AnswerHook;
    }
    // False after a cancel and after an error alike. FileName keeps its old value then.
    if (!GetSaveFileNameW(&ofn))
        return false;
    // The buffer has its full size, so the string is cut at the null that ends the path.
    file.resize(file.find(L'\0'));
    FileName = Utf8(file);
    return true;
}

void TSaveDialog::AnswerNext(std::optional<std::string> typed)
{
    // Without a name the outer value is still set and holds an empty inner one, which tells the
    // hook to cancel.
    g_answer = std::move(typed);
}

} // namespace ui
