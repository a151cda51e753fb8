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
    while (!children_.empty())
        delete children_.back();
}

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
    const auto handler = OnResize;
    if (handler)
        Guarded(handler);
}

// Its timers and actions go before its controls.
TForm::~TForm() = default;

TAction::TAction(TForm* owner, std::string name, std::string caption, std::string hint)
    : name_(std::move(name)), caption_(std::move(caption)), hint_(std::move(hint))
{
    owner->actions_.emplace_back(this);
}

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

} // namespace ui
