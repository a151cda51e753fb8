// The part of the controls that is the same on every backend: who owns whom, the anchors, and the
// actions with their buttons.
#include "controls.h"

#include "AppEvents.h"
#include "backend.h"

#include <algorithm>

namespace ui {

TControl::TControl(TContainer* parent, std::string name, TNativePtr native)
    : name_(std::move(name)), parent_(parent), native_(std::move(native))
{
    // Joining the parent's list is what lets the parent move this control in Resized and delete it
    // with itself.
    if (parent_)
        parent_->children_.push_back(this);
}

TControl::~TControl()
{
    if (parent_)
        std::erase(parent_->children_, this);
}

void TControl::Place(int x, int y, int w, int h, int anchors)
{
    // The given width goes into the query so that the height fits it: w = 120, h = 0 gives the
    // height for 120 pixels, while w = 0, h = 30 takes only the width and keeps 30.
    if (w == 0 || h == 0) {
        int naturalWidth = w, naturalHeight = 0;
        backend::NaturalSize(*native_, naturalWidth, naturalHeight);
        w = naturalWidth;
        if (h == 0)
            h = naturalHeight;
    }
    designed_ = {x, y, w, h};
    anchors_ = anchors;
    placed_ = true;
    // Resized measures growth from this size, not from the previous resize, so the two must be
    // stored together with designed_.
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

void TControl::Click()
{
    const TRect r = BoundsRect();
    // The box is at the left end, so the click goes half the height in: at (10, 10) for a check
    // box of 200 by 20, whose middle would be (100, 10).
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

TContainer::~TContainer()
{
    // ~TControl takes each child out of children_, which is what ends this loop; iterating over
    // the list instead would break as it shrinks. The newest child goes first.
    while (!children_.empty())
        delete children_.back();
}

TControl* TContainer::Find(const std::string& name) const
{
    // Depth first: a child's whole subtree is searched before its next sibling, so of several
    // controls with one name the first on that path wins. The container itself is not tested.
    for (TControl* child : children_) {
        if (child->Name() == name)
            return child;
        if (auto* container = dynamic_cast<TContainer*>(child))
            if (TControl* found = container->Find(name))
                return found;
    }
    return nullptr;
}

void TContainer::Resized()
{
    const int dx = ClientWidth(), dy = ClientHeight();
    for (TControl* child : children_) {
        if (!child->placed_)
            continue;
        // Starting from the designed place keeps repeated resizes from adding up. With a parent
        // grown from 400 to 450, a control anchored right only moves by 50, one anchored left and
        // right widens by 50, and one without akRight stays.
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
    // Called after the children have moved, so the handler sees their new places; the copy stays
    // valid even if the handler assigns OnResize anew.
    const auto handler = OnResize;
    if (handler)
        Guarded(handler);
}

// Its timers and actions go before its controls.
TForm::~TForm() = default;

TAction::TAction(TForm* owner, std::string name, std::string caption, std::string hint)
    : name_(std::move(name)), caption_(std::move(caption)), hint_(std::move(hint))
{
    // The form's list takes ownership as a unique_ptr, so an action must be created with new and
    // not be deleted by its creator.
    owner->actions_.emplace_back(this);
}

TAction::~TAction()
{
    // A form's actions go before its buttons, so the buttons must forget this one, or ~TButton
    // would reach into a destroyed list.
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

void TAction::Update()
{
    // All four properties are pushed whichever changed, so a state set directly on a bound button
    // lasts only until the action's next change.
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

void TButton::Clicked()
{
    // A bound button never runs its own OnClick, even when the action is disabled or has no
    // handler.
    if (action_) {
        action_->Execute();
        return;
    }
    const auto handler = OnClick;
    if (handler)
        Guarded(handler);
}

// The backend gets this before the meter is constructed, so it may only keep the pointer there,
// not read positions.
TLevelMeter::TLevelMeter(TContainer* parent, std::string name, int max)
    : TControl(parent, name, backend::NewLevelMeter(parent, this, name)), max_(max)
{
}

void TLevelMeter::SetPositions(const std::vector<int>& positions)
{
    std::vector<int> held(positions.size());
    std::ranges::transform(positions, held.begin(), [this](int p) { return std::clamp(p, 0, max_); });
    // Comparing after the clamp saves repaints: with a max of 100, 120 following 150 is 100 both
    // times.
    if (held == positions_)
        return;
    positions_ = std::move(held);
    backend::Repaint(Native());
}

namespace {

// The meter's colours: the frame and the gaps between bars, a bar's empty and filled parts, and the
// same a shade darker for every other column (columns without a gap stay apart).
constexpr TColor MeterFrame = 0xB4B4B4, MeterTrack = 0xF0F0F0, MeterFill = 0x06B025, MeterTrackOther = 0xDADADA,
                 MeterFillOther = 0x04861C, MeterGreyFill = 0xB4B4B4, MeterGreyFillOther = 0x9A9A9A;

// Splits `length` pixels into n parts a gap apart: where part i starts and how long it is.
std::pair<int, int> Share(int length, int n, int gap, int i)
{
    // Each part is counted with a gap behind it, the last one falling outside. Multiplying before
    // dividing spreads the remainder: length 10, n 3, gap 1 gives starts 0, 3, 7 and lengths 2, 3,
    // 3.
    const int from = i * (length + gap) / n, to = (i + 1) * (length + gap) / n - gap;
    return {from, std::max(to - from, 1)};
}

} // namespace

std::vector<TRect> TLevelMeter::Bars() const
{
    const int n = std::max<int>(int(positions_.size()), 1);
    const int width = Width() - 2, height = Height() - 2; // within the frame
    std::vector<TRect> bars;
    // n rows of 3 pixels with n - 1 gaps need 4n - 1 pixels: two channels need 7 within the frame.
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

std::vector<std::pair<TRect, TColor>> TLevelMeter::Picture(bool enabled) const
{
    std::vector<std::pair<TRect, TColor>> picture{{{0, 0, Width(), Height()}, MeterFrame}};
    const std::vector<TRect> bars = Bars();
    // The layout is read off the first two bars, since only columns share their top. A single bar
    // counts as a row and fills from the left.
    const bool columns = bars.size() > 1 && bars[0].Height == bars[1].Height && bars[0].Top == bars[1].Top;
    for (size_t i = 0; i < bars.size(); ++i) {
        const TRect& bar = bars[i];
        const bool other = columns && i % 2 == 1;
        picture.push_back({bar, other ? MeterTrackOther : MeterTrack});
        const int position = i < positions_.size() ? positions_[i] : 0;
        // Without a positive max_ there is no scale to divide by, so only the empty track shows.
        if (position == 0 || max_ <= 0)
            continue;
        const TColor fill = enabled ? (other ? MeterFillOther : MeterFill) : (other ? MeterGreyFillOther : MeterGreyFill);
        if (columns) {
            // Columns grow upwards: 25 of 100 in a bar 40 high fills 10 pixels, starting 30 below
            // its top.
            const int filled = bar.Height * position / max_;
            picture.push_back({{bar.Left, bar.Top + bar.Height - filled, bar.Width, filled}, fill});
        } else {
            picture.push_back({{bar.Left, bar.Top, bar.Width * position / max_, bar.Height}, fill});
        }
    }
    return picture;
}

} // namespace ui
