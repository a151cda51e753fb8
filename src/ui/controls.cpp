// The part of the controls that is the same on every backend: who owns whom, the anchors, and the
// actions with their buttons.
#include "controls.h"

#include "AppEvents.h"
#include "backend.h"

#include <algorithm>

namespace ui {

// The control joins its parent's list here, so children_ holds creation order. A form passes no
// parent and is in no list.
TControl::TControl(TContainer* parent, std::string name, TNativePtr native)
    : name_(std::move(name)), parent_(parent), native_(std::move(native))
{
    if (parent_)
        parent_->children_.push_back(this);
}

// Leaving the parent's list is what lets TContainer's destructor finish its loop.
TControl::~TControl()
{
    if (parent_)
        std::erase(parent_->children_, this);
}

void TControl::Place(int x, int y, int w, int h, int anchors)
{
    // A given width is passed on and a given height wins over the natural one: Place(x, y, 120)
    // gets the height that fits 120 pixels, while a width of 0 with a height of 20 takes only the
    // natural width.
    if (w == 0 || h == 0) {
        int naturalWidth = w, naturalHeight = 0;
        backend::NaturalSize(*native_, naturalWidth, naturalHeight);
        w = naturalWidth;
        if (h == 0)
            h = naturalHeight;
    }
    // This rectangle and the parent's client size below are the baseline from which Resized works
    // out every later position.
    designed_ = {x, y, w, h};
    anchors_ = anchors;
    placed_ = true;
    if (parent_) {
        parentWidth_ = parent_->ClientWidth();
        parentHeight_ = parent_->ClientHeight();
    }
    backend::SetBounds(*native_, designed_);
}

TRect TControl::BoundsRect() const
{
    return backend::Bounds(*native_);
}

// The box is taken as a square at the left end: a check box of 200 by 20 is clicked at (10, 10).
// The minimum keeps the point inside a control narrower than it is high.
void TControl::Click()
{
    const TRect r = BoundsRect();
    if (dynamic_cast<TButtonControl*>(this))
        ClickAt(std::min(r.Height / 2, r.Width / 2), r.Height / 2);
    else
        ClickAt(r.Width / 2, r.Height / 2);
}

void TControl::SetSize(int w, int h)
{
    const TRect r = BoundsRect();
    Place(r.Left, r.Top, w, h, anchors_);
}

TLinkLabel::TLinkLabel(TContainer* parent, std::string name, const std::string& caption, TColor color)
    : TLabel(parent, std::move(name), caption)
{
    SetFont({.Underline = true});
    SetTextColor(color);
    SetCursor(TCursor::HandPoint);
}

// Each delete removes the child from children_ through TControl's destructor, so the loop takes
// the last entry afresh each time; an iterator held across the delete would be invalid.
TContainer::~TContainer()
{
    while (!children_.empty())
        delete children_.back();
}

// Searches depth first in creation order, so with duplicate names the first one met wins. The
// container's own name is not compared.
TControl* TContainer::Find(const std::string& name) const
{
    for (TControl* child : children_) {
        if (child->Name() == name)
            return child;
        if (auto* container = dynamic_cast<TContainer*>(child))
            if (TControl* found = container->Find(name))
                return found;
    }
    return nullptr;
}

// Works from the designed rectangle, not the current one, so rounding or repeated resizes never
// add up. A child placed at left 10, width 100 in a parent 300 wide that becomes 350 gets width
// 150 when anchored left and right, or left 60 when anchored right only.
void TContainer::Resized()
{
    const int dx = ClientWidth(), dy = ClientHeight();
    for (TControl* child : children_) {
        if (!child->placed_)
            continue;
        TRect r = child->designed_;
        const int grownX = dx - child->parentWidth_, grownY = dy - child->parentHeight_;
        if (child->anchors_ & akRight) {
            if (child->anchors_ & akLeft)
                r.Width += grownX;
            else
                r.Left += grownX;
        }
        if (child->anchors_ & akBottom) {
            if (child->anchors_ & akTop)
                r.Height += grownY;
            else
                r.Top += grownY;
        }
        backend::SetBounds(*child->native_, r);
    }
    // The copy keeps the callable alive if the handler replaces OnResize or deletes this
    // container; nothing of the object is used afterwards.
    const auto handler = OnResize;
    if (handler)
        Guarded(handler);
}

// Its timers and actions go before its controls.
TForm::~TForm() = default;

// The form's list takes ownership through a unique_ptr, so an action must be created with new,
// with a non-null owner, and not deleted elsewhere.
TAction::TAction(TForm* owner, std::string name, std::string caption, std::string hint)
    : name_(std::move(name)), caption_(std::move(caption)), hint_(std::move(hint))
{
    owner->actions_.emplace_back(this);
}

// When a form goes, its actions die before its buttons; clearing the pointer keeps the button's
// destructor from reaching into a dead action.
TAction::~TAction()
{
    for (TButton* button : buttons_)
        button->action_ = nullptr;
}

void TAction::SetEnabled(bool enabled)
{
    enabled_ = enabled;
    Update();
}

void TAction::SetVisible(bool visible)
{
    visible_ = visible;
    Update();
}

void TAction::Execute()
{
    const auto handler = OnExecute;
    if (enabled_ && handler)
        Guarded(handler);
}

void TAction::SetCaption(const std::string& caption)
{
    caption_ = caption;
    Update();
}

// Pushes all four properties whichever changed, so a state set directly on a bound button lasts
// only until the action's next update.
void TAction::Update()
{
    for (TButton* button : buttons_) {
        button->SetCaption(caption_);
        button->SetHint(hint_);
        button->SetEnabled(enabled_);
        button->SetVisible(visible_);
    }
}

TButton::~TButton()
{
    if (action_)
        std::erase(action_->buttons_, this);
}

// A bound action takes the click even when it is disabled or has no handler; OnClick is not a
// fallback.
void TButton::Clicked()
{
    if (action_) {
        action_->Execute();
        return;
    }
    const auto handler = OnClick;
    if (handler)
        Guarded(handler);
}

// The backend receives this before max_, bars_ and marks_ are initialised, so it may keep the
// pointer but must not ask for the picture yet.
TLevelMeter::TLevelMeter(TContainer* parent, std::string name, int max)
    : TControl(parent, name, backend::NewLevelMeter(parent, this, name)), max_(max)
{
}

void TLevelMeter::SetBars(const std::vector<TMeterBar>& bars)
{
    // Clamping comes before the comparison, so with a maximum of 100 a change from 120 to 130
    // causes no repaint. The maximum must not be negative for std::clamp.
    std::vector<TMeterBar> held(bars);
    for (TMeterBar& bar : held) {
        bar.Position = std::clamp(bar.Position, 0, max_);
        bar.Hold = std::clamp(bar.Hold, 0, max_);
    }
    if (held == bars_)
        return;
    bars_ = std::move(held);
    backend::Repaint(Native());
}

std::vector<int> TLevelMeter::Positions() const
{
    std::vector<int> positions;
    for (const TMeterBar& bar : bars_)
        positions.push_back(bar.Position);
    return positions;
}

void TLevelMeter::SetMarks(const std::vector<int>& marks)
{
    marks_ = marks;
    backend::Repaint(Native());
}

namespace {

// The meter's colours: the frame and the gaps between bars, a bar's empty and filled parts, and the
// same a shade darker for every other column (columns without a gap stay apart); the scale's marks,
// the held peak and the clip mark.
constexpr TColor MeterFrame = 0xB4B4B4, MeterTrack = 0xF0F0F0, MeterFill = 0x06B025, MeterTrackOther = 0xDADADA,
                 MeterFillOther = 0x04861C, MeterGreyFill = 0xB4B4B4, MeterGreyFillOther = 0x9A9A9A,
                 MeterMark = 0xC4C4C4, MeterHoldMark = 0x035A14, MeterGreyHold = 0x707070, MeterClip = 0xE81123;

// Splits `length` pixels into n parts a gap apart: where part i starts and how long it is.
std::pair<int, int> Share(int length, int n, int gap, int i)
{
    // Counting one gap after the last part too makes the division even, and rounding spreads the
    // remainder: 10 pixels in 3 parts with gap 1 start at 0, 3 and 7 and are 2, 3 and 3 long.
    const int from = i * (length + gap) / n, to = (i + 1) * (length + gap) / n - gap;
    return {from, std::max(to - from, 1)};
}

} // namespace

std::vector<TRect> TLevelMeter::BarRects() const
{
    const int n = std::max<int>(int(bars_.size()), 1);
    const int width = Width() - 2, height = Height() - 2; // within the frame
    std::vector<TRect> bars;
    // n rows of 3 pixels and n - 1 gaps need 4n - 1 pixels: a control 17 high has 15 inside,
    // enough for 4 rows, while 5 bars become columns.
    if (height + 1 >= 4 * n) { // rows of 3 pixels or more, a pixel apart
        for (int i = 0; i < n; ++i) {
            const auto [top, h] = Share(height, n, n > 1 ? 1 : 0, i);
            bars.push_back({1, 1 + top, width, h});
        }
    } else { // columns, a pixel apart while each keeps 2 pixels
        const int gap = width + 1 >= 3 * n ? 1 : 0;
        for (int i = 0; i < n; ++i) {
            const auto [left, w] = Share(width, n, gap, i);
            bars.push_back({1 + left, 1, w, height});
        }
    }
    return bars;
}

// Later rectangles cover earlier ones: track, marks, fill, held peak, clip mark. The fill
// therefore hides the marks it has passed.
std::vector<std::pair<TRect, TColor>> TLevelMeter::Picture(bool enabled) const
{
    std::vector<std::pair<TRect, TColor>> picture{{{0, 0, Width(), Height()}, MeterFrame}};
    const std::vector<TRect> rects = BarRects();
    // The layout is read back from the first two rectangles; a single bar counts as a row and
    // fills from the left.
    const bool columns = rects.size() > 1 && rects[0].Height == rects[1].Height && rects[0].Top == rects[1].Top;
    // A stretch of a bar from its start, `length` pixels long, and a line across it `thickness` pixels
    // wide ending `at` pixels from its start.
    const auto stretch = [columns](const TRect& bar, int length) {
        return columns ? TRect{bar.Left, bar.Top + bar.Height - length, bar.Width, length}
                       : TRect{bar.Left, bar.Top, length, bar.Height};
    };
    const auto line = [columns](const TRect& bar, int at, int thickness) {
        return columns ? TRect{bar.Left, bar.Top + bar.Height - at, bar.Width, thickness}
                       : TRect{bar.Left + at - thickness, bar.Top, thickness, bar.Height};
    };
    for (size_t i = 0; i < rects.size(); ++i) {
        const TRect& bar = rects[i];
        const int length = columns ? bar.Height : bar.Width;
        const bool other = columns && i % 2 == 1;
        picture.push_back({bar, other ? MeterTrackOther : MeterTrack});
        // Without a positive maximum only the tracks are drawn, which also avoids dividing by zero
        // below.
        if (max_ <= 0)
            continue;
        for (const int mark : marks_)
            if (mark > 0 && mark < max_)
                picture.push_back({line(bar, length * mark / max_, 1), MeterMark});
        // With no bars set, BarRects still gives one rectangle, which is drawn as an empty bar.
        const TMeterBar shown = i < bars_.size() ? bars_[i] : TMeterBar{};
        if (const int filled = length * shown.Position / max_; filled > 0)
            picture.push_back({stretch(bar, filled), enabled ? (other ? MeterFillOther : MeterFill)
                                                             : (other ? MeterGreyFillOther : MeterGreyFill)});
        // At least 2, so that the line, 2 pixels thick, does not stick out before the bar's start:
        // length 50, hold 3 of 100 gives 1, drawn at 2.
        if (const int held = length * shown.Hold / max_; held > 0)
            picture.push_back({line(bar, std::max(held, 2), 2), enabled ? MeterHoldMark : MeterGreyHold});
        if (shown.Clip) // the bar's far end, 3 pixels
            picture.push_back({columns ? TRect{bar.Left, bar.Top, bar.Width, std::min(3, bar.Height)}
                                       : TRect{bar.Left + bar.Width - std::min(3, bar.Width), bar.Top, std::min(3, bar.Width), bar.Height},
                               MeterClip});
    }
    return picture;
}

} // namespace ui
