#pragma once
// The window's controls, in the shape the window code uses them: a form, panels whose children keep
// their distances to the edges they are anchored to, labels and links, check boxes and radio buttons,
// buttons bound to actions, an edit box, track bars, progress bars, a scroll box, a memo, an image,
// timers and the save dialog. Texts are UTF-8; places and sizes are pixels in the parent.
//
// The classes are the same on every system; one backend file defines them with the system's own
// controls (controls_qt.cpp with Qt Widgets). A control belongs to its parent: deleting a container
// deletes the children it still has, and a child deleted earlier leaves its parent. Every handler runs
// on the window's thread through Guarded (AppEvents.h): what escapes it goes to the application's
// exception handler. Setting a check box, radio button or track bar from code runs its handler as the
// user's change would.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

enum TAnchor : int { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
constexpr int akTopLeft = akLeft | akTop;

struct TRect {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    int Right() const { return Left + Width; } // the first column outside
    bool operator==(const TRect&) const = default;
};

// 0xRRGGBB; clDefault: the system's colour for the control.
using TColor = uint32_t;
constexpr TColor clDefault = 0xFF000000u, clBlack = 0x000000, clWhite = 0xFFFFFF, clRed = 0xFF0000,
                 clBlue = 0x0000FF, clGreen = 0x008000;

// A font as a change of the parent's: an empty family and a size of 0 keep the parent's. Narrow asks
// for the family's semi-condensed cut where there is one.
struct TFont {
    std::string Family = {};
    int PixelSize = 0;
    bool Bold = false;
    bool Underline = false;
    bool Narrow = false;
};

enum class TCursor { Default, HandPoint };
enum class TBevel { None, Raised, Lowered };

class TAction;
class TContainer;
class TForm;
class TTimer;
struct TNative; // the backend's control
struct TNativeDeleter {
    void operator()(TNative* native) const;
};
using TNativePtr = std::unique_ptr<TNative, TNativeDeleter>;

class TControl {
public:
    virtual ~TControl();
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;

    const std::string& Name() const { return name_; }
    TContainer* Parent() const { return parent_; }

    // Puts the control at (x, y, w, h) of its parent as the parent is now; a width or height of 0 is
    // the control's natural one (a label's text, a word-wrapped label's height for its width). An
    // edge named in anchors keeps its distance to the same edge of the parent when the parent's size
    // changes; a control anchored left and right stretches, top and bottom grows.
    void Place(int x, int y, int w = 0, int h = 0, int anchors = akTopLeft);
    TRect BoundsRect() const;
    int Left() const { return BoundsRect().Left; }
    int Top() const { return BoundsRect().Top; }
    int Width() const { return BoundsRect().Width; }
    int Height() const { return BoundsRect().Height; }
    // Changes the size only; the anchors stay, measured from here.
    void SetSize(int w, int h);

    bool Visible() const; // the control's own setting, whatever its parent's
    void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    bool Enabled() const;
    void SetEnabled(bool enabled);
    std::string Hint() const;
    void SetHint(const std::string& hint);
    TCursor Cursor() const;
    void SetCursor(TCursor cursor);
    TFont Font() const; // as shown: family and size resolved
    void SetFont(const TFont& font);
    TColor TextColor() const;
    void SetTextColor(TColor color);

    // A left click at (x, y) of the control, delivered as the user's; by default where a user clicks:
    // on the box of a check box or a radio button, in the middle of any other control.
    void Click();
    void ClickAt(int x, int y);

    int Tag = 0; // the window's own mark of the control

    TNative& Native() const { return *native_; }

protected:
    TControl(TContainer* parent, std::string name, TNativePtr native);

private:
    friend class TContainer;
    std::string name_;
    TContainer* parent_;
    TNativePtr native_;
    // Where Place put the control, for the parent's size then.
    TRect designed_;
    int parentWidth_ = 0, parentHeight_ = 0, anchors_ = akTopLeft;
    bool placed_ = false;
};

// A control that holds others and keeps them at their anchors.
class TContainer : public TControl {
public:
    ~TContainer() override;

    const std::vector<TControl*>& Controls() const { return children_; } // in creation order
    // The control of that name, among the children and theirs; null when none.
    TControl* Find(const std::string& name) const;
    // The size the children are placed in (a scroll box's scrolled area, a form's client area).
    virtual int ClientWidth() const;
    virtual int ClientHeight() const;

    std::function<void()> OnResize;

    // Called by the backend when the client size changed: the children follow their anchors.
    void Resized();

protected:
    using TControl::TControl;

private:
    friend class TControl;
    std::vector<TControl*> children_;
};

class TPanel : public TContainer {
public:
    TPanel(TContainer* parent, std::string name, TBevel bevel = TBevel::None);
    void SetColor(TColor background);
};

class TScrollBox : public TContainer {
public:
    TScrollBox(TContainer* parent, std::string name);
    int ClientWidth() const override;
    int ClientHeight() const override;
    // The height of the scrolled area; it scrolls vertically when that is more than is shown.
    void SetContentHeight(int height);
};

enum class TFormStyle {
    Main,   // a title, the system menu, minimise and close; resizable within its limits
    Dialog, // fixed size, a title and close only, above the other windows
};

class TForm : public TContainer {
public:
    // owner: the form this one stays in front of (null for none).
    TForm(std::string name, TFormStyle style, TForm* owner = nullptr);
    ~TForm() override;

    std::string Caption() const;
    void SetCaption(const std::string& caption);
    TFormStyle Style() const { return style_; }
    void SetSizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight);
    TRect SizeLimits() const; // Left/Top: the least size, Width/Height: the largest
    // The form's place on the screen (its frame's top left corner) and the size of its client area.
    int ScreenLeft() const;
    int ScreenTop() const;
    void MoveTo(int left, int top);
    void Resize(int clientWidth, int clientHeight);
    // Shows the form without blocking others; ShowOver centres it on another form first, in front.
    void ShowOver(const TForm* other);
    // Writes a picture of the form's client area into a PNG file; false when it cannot.
    bool SaveImage(const std::string& pngFile) const;

    // Hands a message to the form's thread from any thread without waiting; OnMessage gets it there.
    void PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
    std::function<void(uint32_t message, uintptr_t wParam, intptr_t lParam)> OnMessage;
    // Runs fn on the form's thread once the messages before it are handled; dropped with the form.
    void Queue(std::function<void()> fn);
    // A letter key pressed (not held) while the form or one of its controls has the keyboard, named
    // 'A'..'Z' by its place on a Latin keyboard whatever the layout (Ь in the Russian one is 'M'),
    // without Ctrl or Alt: true when the form handled it, which then goes no further.
    std::function<bool(char letter)> OnLetterKey;
    // Delivers a press of that key as the user's: to OnLetterKey, or else to the control that has the
    // keyboard.
    void PressLetterKey(char letter);

private:
    friend class TAction;
    friend class TTimer;
    TFormStyle style_;
    std::vector<std::unique_ptr<TAction>> actions_;
    std::vector<std::unique_ptr<TTimer>> timers_;
};

class TLabel : public TControl {
public:
    TLabel(TContainer* parent, std::string name, const std::string& caption);
    std::string Caption() const;
    void SetCaption(const std::string& caption);
    void SetWordWrap(bool wrap);
    void SetAlignRight(bool right);
    // Sizes the label to its text.
    void AutoSize();
    // The text cut at its end with "…" so that it fits in width pixels of the label's font.
    std::string Elided(const std::string& text, int width) const;
    std::function<void()> OnClick;

protected:
    TLabel(TContainer* parent, std::string name, TNativePtr native);
};

// A link: a label in blue (or the colour given), underlined, with the hand cursor.
class TLinkLabel : public TLabel {
public:
    TLinkLabel(TContainer* parent, std::string name, const std::string& caption, TColor color = clBlue);
};

// A picture drawn by the program at its size, filled white.
class TImage : public TControl {
public:
    TImage(TContainer* parent, std::string name, int width, int height);
    void FillRect(TRect r, TColor color);
    // Text in the rectangle, at its left edge and centred vertically.
    void TextOut(TRect r, const std::string& text, const TFont& font, TColor color);
    std::function<void()> OnClick;
};

// A check box or a radio button; radio buttons of one parent exclude each other.
class TButtonControl : public TControl {
public:
    std::string Caption() const;
    bool Checked() const;
    // A radio button can be unticked from code too.
    void SetChecked(bool checked);
    // A check box's at every change of its tick, a radio button's when it becomes ticked.
    std::function<void()> OnClick;

protected:
    using TControl::TControl;
};

class TCheckBox : public TButtonControl {
public:
    TCheckBox(TContainer* parent, std::string name, const std::string& caption);
};

class TRadioButton : public TButtonControl {
public:
    TRadioButton(TContainer* parent, std::string name, const std::string& caption);
};

class TButton;

// A command with the state of the buttons that show it. It belongs to its form.
class TAction {
public:
    TAction(TForm* owner, std::string name, std::string caption, std::string hint = {});
    ~TAction();
    TAction(const TAction&) = delete;
    TAction& operator=(const TAction&) = delete;
    const std::string& Name() const { return name_; }
    const std::string& Caption() const { return caption_; }
    const std::string& Hint() const { return hint_; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    void SetCaption(const std::string& caption);
    // Runs OnExecute when the action is enabled.
    void Execute();
    std::function<void()> OnExecute;

private:
    friend class TButton;
    void Update();
    std::string name_, caption_, hint_;
    bool enabled_ = true, visible_ = true;
    std::vector<TButton*> buttons_;
};

// A push button. Bound to an action, it shows the action's caption, hint, enabled and visible state,
// and a click executes it; otherwise a click runs OnClick.
class TButton : public TControl {
public:
    TButton(TContainer* parent, std::string name, const std::string& caption);
    TButton(TContainer* parent, std::string name, TAction* action);
    ~TButton() override;
    std::string Caption() const;
    TAction* Action() const { return action_; }
    std::function<void()> OnClick;

private:
    friend class TAction;
    void SetCaption(const std::string& caption);
    void Clicked();
    TAction* action_ = nullptr;
};

class TEdit : public TControl {
public:
    TEdit(TContainer* parent, std::string name);
    std::string Text() const;
    void SetText(const std::string& text);
};

// Lines of text, read-only, in a fixed-pitch font, with a vertical scroll bar.
class TMemo : public TControl {
public:
    TMemo(TContainer* parent, std::string name);
    bool ReadOnly() const;
    std::vector<std::string> Lines() const;
    void Add(const std::string& line);
    void Clear();
};

class TTrackBar : public TControl {
public:
    // Marks: a mark under every position.
    TTrackBar(TContainer* parent, std::string name, int min, int max, int lineSize, int pageSize, bool marks = false);
    int Min() const;
    int Max() const;
    int Position() const;
    void SetPosition(int position); // held within Min..Max
    std::function<void()> OnChange;
};

// A bar without text. OnMouseDown gets the x of a press of the left button.
class TProgressBar : public TControl {
public:
    TProgressBar(TContainer* parent, std::string name, int max);
    int Max() const;
    void SetMax(int max);
    int Position() const;
    void SetPosition(int position);
    std::function<void(int x)> OnMouseDown;
};

// The levels of one or more channels in one control, each a bar filled to its position (0..max):
// stacked as rows while each row keeps 3 pixels, otherwise side by side as columns filled from the
// bottom, so that a device of many inputs shows every one of them in the place of one bar.
// One channel of a level meter: its bar's position, the mark of its held peak, and its clip mark.
struct TMeterBar {
    int Position = 0;
    int Hold = 0;
    bool Clip = false;
    bool operator==(const TMeterBar&) const = default;
};

class TLevelMeter : public TControl {
public:
    TLevelMeter(TContainer* parent, std::string name, int max);
    int Max() const { return max_; }
    const std::vector<TMeterBar>& Bars() const { return bars_; }
    // One bar per channel (positions held within 0..max); the control is drawn anew when they change.
    void SetBars(const std::vector<TMeterBar>& bars);
    // Each bar's position, in channel order.
    std::vector<int> Positions() const;
    // The positions of the scale's marks, drawn across every bar's empty part.
    void SetMarks(const std::vector<int>& marks);
    // Each channel's bar within the control, in channel order.
    std::vector<TRect> BarRects() const;
    // What the control shows: rectangles within it, filled in their colours in this order; greyed
    // while it is disabled (itself or a parent).
    std::vector<std::pair<TRect, TColor>> Picture(bool enabled) const;
    std::function<void()> OnClick;

private:
    int max_;
    std::vector<TMeterBar> bars_;
    std::vector<int> marks_;
};

class TTimer {
public:
    // Runs from its creation on, every interval milliseconds, on the form's thread. It belongs to its
    // form.
    TTimer(TForm* owner, std::string name, int interval);
    ~TTimer();
    TTimer(const TTimer&) = delete;
    TTimer& operator=(const TTimer&) = delete;
    const std::string& Name() const { return name_; }
    bool Enabled() const;
    void SetEnabled(bool enabled);
    int Interval() const;
    void SetInterval(int ms);
    std::function<void()> OnTimer;

private:
    std::string name_;
    TNativePtr native_;
};

// The system's dialog for the name of a file to write. It does not ask before an existing file is
// chosen.
class TSaveDialog {
public:
    std::string Filter;     // "Wav files (*.wav)|*.wav": a description, then its patterns
    std::string DefaultExt; // added to a name typed without extension
    std::string InitialDir; // empty: the dialog's own choice
    std::string FileName;   // the chosen full name after Execute returned true

    // Runs the dialog; false when the user cancelled.
    bool Execute(TForm* owner);
    // Answers the next dialog that shows as a user would: types the name given into it and accepts
    // it, or cancels it when there is none (for tests that drive the window).
    static void AnswerNext(std::optional<std::string> typed);
};

} // namespace ui
