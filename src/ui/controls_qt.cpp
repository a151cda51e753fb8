// The controls with Qt Widgets.
#include "AppEvents.h"
#include "backend.h"
#include "native_qt.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>

#include <algorithm>
#include <cstring>
#include <functional>

namespace ui {

namespace {

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// A caption of a button shows "&" as it is, not as the mark of a shortcut key.
QString Mnemonicless(const std::string& text)
{
    // Qt draws a doubled ampersand as one and underlines nothing: "R&D" is stored as "R&&D" and
    // shown as "R&D". FromMnemonicless undoes it when a caption is read back.
    return Q(text).replace('&', "&&");
}

std::string FromMnemonicless(const QString& text)
{
    // Pairs are taken from left to right without overlap, so "&&&&" comes back as "&&".
    return QString(text).replace("&&", "&").toStdString();
}

QColor ColorOf(TColor c)
{
    // TColor holds red in the high byte: 0xFF8000 gives red 255, green 128 and blue 0.
    return QColor(int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF));
}

void Fire(const std::function<void()>& handler)
{
    // Runs a copy, because a handler may assign a new function to the very member it was called
    // from, or destroy the control that holds it. Without the copy the running function would be
    // destroyed under itself. An empty handler does nothing.
    const auto copy = handler;
    if (copy)
        Guarded(copy);
}

// Hands a widget's events to a function, for as long as the widget lives.
class TWatch : public QObject {
public:
    // The widget is the parent of this object, so Qt deletes the watcher with the widget. That is
    // why the callers write a bare new and keep no pointer.
    TWatch(QWidget* widget, std::function<void(QEvent*)> handle) : QObject(widget), handle_(std::move(handle))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == parent())
            handle_(e);
        // False lets the event go on to the widget, so a watcher sees it first but takes nothing
        // away. Several watchers can therefore sit on one widget, as on a form, which has one for
        // resizes and one for messages.
        return false;
    }

private:
    std::function<void(QEvent*)> handle_;
};

void WatchResize(TContainer* container, QWidget* client)
{
    // By the time Qt sends the resize event the widget already has its new geometry, so Resized
    // can read ClientWidth and ClientHeight and get the new size.
    new TWatch(client, [container](QEvent* e) {
        if (e->type() == QEvent::Resize)
            container->Resized();
    });
}

// A click: the left button pressed and released over the enabled widget.
void WatchClick(QWidget* widget, std::function<void()>* handler)
{
    // Needed for widgets without a clicked signal, such as QLabel. The pointer leads to the
    // control's OnClick member, which is read at the click, so OnClick may be set or changed after
    // the control is made.
    new TWatch(widget, [widget, handler](QEvent* e) {
        if (e->type() != QEvent::MouseButtonRelease || !widget->isEnabled())
            return;
        const auto* mouse = static_cast<QMouseEvent*>(e);
        // Qt sends the release to the widget that took the press, even if the mouse has left it
        // since. The test drops such a drag: on a widget 100 wide a release at x = 99 counts and
        // one at x = 120 does not.
        if (mouse->button() == Qt::LeftButton && widget->rect().contains(mouse->position().toPoint()))
            Fire(*handler);
    });
}

// The letter a key stands for on a Latin (QWERTY) keyboard, 'A'..'Z', or 0: the key's own letter in a
// Latin layout, else its place (X11's key codes, which are the same in every layout).
char LatinLetter(const QKeyEvent& key)
{
    // Asked before the place of the key, so that a Latin layout with its letters elsewhere keeps
    // its own: the key marked A gives 'A' wherever it sits.
    if (key.key() >= Qt::Key_A && key.key() <= Qt::Key_Z)
        return char('A' + (key.key() - Qt::Key_A));
    // Reached in a layout without Latin letters. With a Cyrillic one the key at the place of Q has
    // code 24 and gives 'Q', and code 40 gives 'D'. Codes between the rows, such as 34 to 37, give
    // 0.
    const quint32 code = key.nativeScanCode();
    if (code >= 24 && code <= 33)
        return "QWERTYUIOP"[code - 24];
    if (code >= 38 && code <= 46)
        return "ASDFGHJKL"[code - 38];
    if (code >= 52 && code <= 58)
        return "ZXCVBNM"[code - 52];
    return 0;
}

// X11's key code of a letter's place, for a press made by the program.
quint32 KeyCodeOf(char letter)
{
    // The tables of LatinLetter read backwards: 'D' stands at index 2 of the second row, so its
    // code is 38 + 2 = 40. The rows hold capitals, so a small letter gives 0. The test of the
    // letter itself is needed because strchr finds the closing null of a row when asked for 0.
    for (const auto& [row, first] : {std::pair{"QWERTYUIOP", 24u}, {"ASDFGHJKL", 38u}, {"ZXCVBNM", 52u}})
        if (const char* at = std::strchr(row, letter); at && letter)
            return first + quint32(at - row);
    return 0;
}

// Hands a form's letter keys to its OnLetterKey, once per press: as the press reaches the control
// that has the keyboard (or the form, when none has it).
class TLetterKeys : public QObject {
public:
    TLetterKeys(QWidget* form, TForm* owner) : QObject(form), form_(form), owner_(owner)
    {
        // Installed on the application, because a filter on the form would not see the keys that
        // go to its child widgets. Each form has its own filter and picks out its own keys below.
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // The same press also passes through objects that are not widgets, such as the native
        // window. They are left out before the cast to QWidget.
        if (e->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        QWidget* focus = QApplication::focusWidget();
        // A widget that ignores a key passes it on to its parent, and each stop comes through this
        // filter again. Taking the press at one widget alone keeps it to one call: with the
        // keyboard on a slider in a panel, the slider's event counts and those of the panel and
        // the form do not.
        if (widget->window() != form_ || widget != (focus && focus->window() == form_ ? focus : form_))
            return false;
        const auto* key = static_cast<QKeyEvent*>(e);
        // A key held down repeats, and combinations with Ctrl or Alt stay free for shortcuts.
        // Shift is let through.
        if (key->isAutoRepeat() || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            return false;
        const char letter = LatinLetter(*key);
        const auto handler = owner_->OnLetterKey;
        bool handled = false;
        if (letter && handler)
            Guarded([&] { handled = handler(letter); });
        // True takes the key away from the widget. When the handler declines, or there is none,
        // the press goes on and a letter can still be typed into an edit box.
        return handled;
    }

private:
    QWidget* form_;
    TForm* owner_;
};

QWidget* ParentOf(TContainer* parent)
{
    // Children go into the container's client widget, which for a scroll box is the scrolled area
    // and not the frame around it. A null parent makes a widget without a Qt parent.
    return parent ? parent->Native().Client() : nullptr;
}

// A control shows with its parent, also one made after the parent showed.
TNativePtr NewNative(QWidget* widget, QWidget* client = nullptr)
{
    // Qt shows existing children together with their parent, but a child added to a visible parent
    // stays hidden until it is told to show. Windows are left out, so a new form stays hidden
    // until it is shown on purpose.
    if (!widget->isWindow() && widget->parentWidget() && widget->parentWidget()->isVisible())
        widget->show();
    auto native = TNativePtr(new TNative);
    native->widget = widget;
    native->client = client;
    return native;
}

template <class W>
W* Widget(const TControl* control)
{
    // The cast is not checked: W must be the class that the control's constructor made, or a base
    // of it, as QAbstractButton is for both check boxes and radio buttons.
    return static_cast<W*>(control->Native().widget.data());
}

// A capture thread's message (or any other) on its way to the form's thread.
class TMessageEvent : public QEvent {
public:
    TMessageEvent(uint32_t message, uintptr_t wParam, intptr_t lParam)
        : QEvent(Type()), message(message), wParam(wParam), lParam(lParam)
    {
    }
    static QEvent::Type Type()
    {
        // Registered once, at the first use. A static local is initialised under a lock, so the
        // first use may come from any thread that posts a message.
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }
    const uint32_t message;
    const uintptr_t wParam;
    const intptr_t lParam;
};

QWidget* NewFormWidget(TFormStyle style, TForm* owner)
{
    // The main window has a minimise button but no maximise button. The other style is a dialog of
    // fixed size that stays on top and has the owner's widget as its Qt parent.
    if (style == TFormStyle::Main)
        return new QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                        Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    return new QDialog(WidgetOf(owner), Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                                            Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
}

} // namespace

void TNativeDeleter::operator()(TNative* native) const
{
    // Qt deletes child widgets with their parent, so the widget may be gone already. The pointer
    // is then null, as it is for a timer, which has no widget, and deleting null does nothing.
    delete native->widget.data();
    delete native;
}

namespace backend {

TRect Bounds(const TNative& native)
{
    // For a control this is its place in the parent. For a form it is the area inside the window
    // frame, in screen coordinates, unlike ScreenLeft and ScreenTop, which include the frame.
    const QRect r = native.widget->geometry();
    return {r.x(), r.y(), r.width(), r.height()};
}

void SetBounds(TNative& native, const TRect& r)
{
    native.widget->setGeometry(r.Left, r.Top, r.Width, r.Height);
}

void NaturalSize(const TNative& native, int& width, int& height)
{
    const QSize hint = native.widget->sizeHint();
    // A width of 0 asks for both sizes. Otherwise the width is kept and only the height is worked
    // out for it: a word-wrapped label at width 200 gets the height of all its wrapped lines.
    if (width == 0) {
        width = hint.width();
        height = hint.height();
        return;
    }
    height = native.widget->hasHeightForWidth() ? native.widget->heightForWidth(width) : hint.height();
}

void Repaint(TNative& native)
{
    native.widget->update();
}

TNativePtr NewLevelMeter(TContainer* parent, TLevelMeter* meter, const std::string& name)
{
    // Draws the meter's picture.
    class Meter : public QWidget {
    public:
        Meter(QWidget* parent, TLevelMeter* meter) : QWidget(parent), meter_(meter) {}

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter painter(this);
            // The picture is asked for anew at each paint, so a change of level needs no more than
            // Repaint. Rectangles are painted in order, and a later one covers an earlier one
            // where they overlap.
            for (const auto& [r, color] : meter_->Picture(isEnabled()))
                painter.fillRect(QRect(r.Left, r.Top, r.Width, r.Height), ColorOf(color));
        }

    private:
        TLevelMeter* meter_;
    };
    auto* widget = new Meter(ParentOf(parent), meter);
    widget->setObjectName(Q(name));
    WatchClick(widget, &meter->OnClick);
    return NewNative(widget);
}

} // namespace backend

// Every control.

bool TControl::Visible() const
{
    // Looks at the control's own state: a control on a hidden panel still counts as visible here,
    // although it cannot be seen.
    return !native_->widget->isHidden();
}

void TControl::SetVisible(bool visible)
{
    native_->widget->setVisible(visible);
}

bool TControl::Enabled() const
{
    // Also false while a parent is disabled, even if the control itself was never disabled.
    return native_->widget->isEnabled();
}

void TControl::SetEnabled(bool enabled)
{
    native_->widget->setEnabled(enabled);
}

std::string TControl::Hint() const
{
    return native_->widget->toolTip().toStdString();
}

void TControl::SetHint(const std::string& hint)
{
    native_->widget->setToolTip(Q(hint));
}

TCursor TControl::Cursor() const
{
    // Any shape other than the pointing hand is reported as the default cursor.
    return native_->widget->cursor().shape() == Qt::PointingHandCursor ? TCursor::HandPoint : TCursor::Default;
}

void TControl::SetCursor(TCursor cursor)
{
    if (cursor == TCursor::HandPoint)
        native_->widget->setCursor(Qt::PointingHandCursor);
    else
        native_->widget->unsetCursor();
}

TFont TControl::Font() const
{
    const QFont f = native_->widget->font();
    return {f.family().toStdString(), f.pixelSize(), f.bold(), f.underline(), f.stretch() == QFont::SemiCondensed};
}

void TControl::SetFont(const TFont& font)
{
    // Adds to the present font rather than replacing it. An empty family, a size of 0 and flags
    // that are false leave things as they are, so after a call with Bold a second call with
    // PixelSize 14 gives bold text of 14 pixels. Bold cannot be taken off this way.
    QWidget* w = native_->widget;
    QFont f = w->font();
    if (!font.Family.empty())
        f.setFamily(Q(font.Family));
    else if (w->isWindow())
        f.setStyleHint(QFont::SansSerif);
    if (font.PixelSize)
        f.setPixelSize(font.PixelSize);
    if (font.Bold)
        f.setBold(true);
    if (font.Underline)
        f.setUnderline(true);
    if (font.Narrow)
        f.setStretch(QFont::SemiCondensed);
    w->setFont(f);
}

TColor TControl::TextColor() const
{
    // The mask drops the alpha byte that Qt puts on top, which leaves the same 0xRRGGBB form that
    // ColorOf takes.
    return native_->widget->palette().color(QPalette::WindowText).rgb() & 0xFFFFFF;
}

void TControl::SetTextColor(TColor color)
{
    // Enabled only: a disabled control's text stays the system's grey, so that a disabled link does
    // not look as if it took clicks.
    QPalette p = native_->widget->palette();
    // Both groups, so that the text keeps its colour when the window loses the focus.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        p.setColor(group, QPalette::WindowText, ColorOf(color));
    native_->widget->setPalette(p);
}

void TControl::ClickAt(int x, int y)
{
    // The press runs handlers at once, and one of them may delete the widget, as the progress bar
    // acts on the press already. The guarded pointer turns null then, and the release is not sent.
    QPointer<QWidget> w = native_->widget;
    const QPointF local(x, y);
    const QPointF global = w->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    if (!w)
        return;
    // The event names the left button as the one released and no button as still held, as in a
    // real release.
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// Containers.

int TContainer::ClientWidth() const
{
    return Native().Client()->width();
}

int TContainer::ClientHeight() const
{
    return Native().Client()->height();
}

TPanel::TPanel(TContainer* parent, std::string name, TBevel bevel)
    : TContainer(parent, std::move(name), NewNative(new QFrame(ParentOf(parent))))
{
    auto* frame = Widget<QFrame>(this);
    // Taken from Name(), because the parameter was moved from in the initialiser list and no
    // longer holds the text.
    frame->setObjectName(Q(Name()));
    if (bevel != TBevel::None)
        frame->setFrameStyle(QFrame::Panel | (bevel == TBevel::Raised ? QFrame::Raised : QFrame::Sunken));
    WatchResize(this, frame);
}

void TPanel::SetColor(TColor background)
{
    QWidget* w = Native().widget;
    // Without this a child widget leaves its background to the parent, and the colour set below
    // would not show.
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, ColorOf(background));
    w->setPalette(p);
}

TScrollBox::TScrollBox(TContainer* parent, std::string name)
    : TContainer(parent, std::move(name), NewNative(new QScrollArea(ParentOf(parent)), new QWidget))
{
    auto* area = Widget<QScrollArea>(this);
    area->setObjectName(Q(Name()));
    area->setFrameShape(QFrame::NoFrame);
    // The area then stretches the inner widget to the visible size, but never below its minimum
    // height. SetContentHeight relies on this.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Hands the inner widget, made without a parent, over to the scroll area, which owns it from
    // here on.
    area->setWidget(Native().client);
    // Watches the inner widget and not the frame, since the inner one also gets narrower when the
    // vertical scroll bar appears.
    WatchResize(this, Native().client);
}

int TScrollBox::ClientWidth() const
{
    return Native().client->width();
}

int TScrollBox::ClientHeight() const
{
    return Native().client->height();
}

void TScrollBox::SetContentHeight(int height)
{
    // With 300 visible pixels, a height of 500 makes the inner widget 500 tall and brings the
    // scroll bar. A height of 200 leaves it at 300, and ClientHeight then says 300.
    Native().client->setMinimumHeight(height);
}

TForm::TForm(std::string name, TFormStyle style, TForm* owner)
    : TContainer(nullptr, std::move(name), NewNative(NewFormWidget(style, owner))), style_(style)
{
    QWidget* w = Native().widget;
    w->setObjectName(Q(Name()));
    WatchResize(this, w);
    new TLetterKeys(w, this);
    // Receives what PostMessage posted. Qt delivers posted events in the form's thread, so
    // OnMessage runs there whichever thread sent the message.
    new TWatch(w, [this](QEvent* e) {
        if (e->type() != TMessageEvent::Type())
            return;
        const auto* m = static_cast<TMessageEvent*>(e);
        const auto handler = OnMessage;
        if (handler)
            Guarded([&] { handler(m->message, m->wParam, m->lParam); });
    });
}

void TForm::PressLetterKey(char letter)
{
    QWidget* form = Native().widget;
    QWidget* focus = QApplication::focusWidget();
    // Picks the target by the same rule as TLetterKeys, which would otherwise ignore the press.
    QWidget* target = focus && focus->window() == form ? focus : form;
    // Made to look like a key pressed without Shift: 'D' gives Key_D, key code 40 and the text
    // "d". The letter must be 'A' to 'Z', as the key is counted from 'A'. If OnLetterKey declines
    // it, the target gets it as typing.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (letter - 'A'), Qt::NoModifier, KeyCodeOf(letter), 0, 0,
                    QString(QChar(letter).toLower()));
    QApplication::sendEvent(target, &press);
}

std::string TForm::Caption() const
{
    return Native().widget->windowTitle().toStdString();
}

void TForm::SetCaption(const std::string& caption)
{
    Native().widget->setWindowTitle(Q(caption));
}

void TForm::SetSizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight)
{
    Native().widget->setMinimumSize(minWidth, minHeight);
    Native().widget->setMaximumSize(maxWidth, maxHeight);
}

TRect TForm::SizeLimits() const
{
    const QWidget* w = Native().widget;
    // The rectangle is used as four plain numbers: Left and Top carry the smallest width and
    // height, Width and Height the largest.
    return {w->minimumWidth(), w->minimumHeight(), w->maximumWidth(), w->maximumHeight()};
}

int TForm::ScreenLeft() const
{
    // Counts the window frame, as move() does, so a position read here and given to MoveTo later
    // puts the window back in the same place.
    return Native().widget->x();
}

int TForm::ScreenTop() const
{
    return Native().widget->y();
}

void TForm::MoveTo(int left, int top)
{
    Native().widget->move(left, top);
}

void TForm::Resize(int clientWidth, int clientHeight)
{
    Native().widget->resize(clientWidth, clientHeight);
}

void TForm::ShowOver(const TForm* other)
{
    QWidget* w = Native().widget;
    // Lines up the two centres before the window shows, so that it does not jump. Over a frame of
    // 800 x 600 at (100, 100) a form of 400 x 200 goes to (300, 300). Without the other form it
    // stays where it is.
    if (const QWidget* o = WidgetOf(other))
        w->move(o->frameGeometry().center() - w->rect().center());
    w->show();
    w->raise();
    w->activateWindow();
}

bool TForm::SaveImage(const std::string& pngFile) const
{
    return Native().widget->grab().save(Q(pngFile), "PNG");
}

void TForm::PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // May be called from any thread. Qt takes over the event and deletes it after delivery, so it
    // must be made with new.
    QCoreApplication::postEvent(Native().widget, new TMessageEvent(message, wParam, lParam));
}

void TForm::Queue(std::function<void()> fn)
{
    // Queued even when called on the form's own thread: the function runs later, from the event
    // loop, and not inside this call. If the widget is deleted first, Qt drops the call.
    QMetaObject::invokeMethod(
        Native().widget, [fn = std::move(fn)] { Guarded(fn); }, Qt::QueuedConnection);
}

// Labels and the image.

TLabel::TLabel(TContainer* parent, std::string name, const std::string& caption)
    : TLabel(parent, std::move(name), NewNative(new QLabel(Q(caption), ParentOf(parent))))
{
}

TLabel::TLabel(TContainer* parent, std::string name, TNativePtr native)
    : TControl(parent, std::move(name), std::move(native))
{
    // Both constructors end up here. The native widget must be a QLabel, because the other methods
    // cast it to one.
    Native().widget->setObjectName(Q(Name()));
    WatchClick(Native().widget, &OnClick);
}

std::string TLabel::Caption() const
{
    return Widget<QLabel>(this)->text().toStdString();
}

void TLabel::SetCaption(const std::string& caption)
{
    // The text goes in without doubling "&", since QLabel treats it as a shortcut mark only when
    // it has a buddy, and none is set here.
    Widget<QLabel>(this)->setText(Q(caption));
}

void TLabel::SetWordWrap(bool wrap)
{
    Widget<QLabel>(this)->setWordWrap(wrap);
}

void TLabel::SetAlignRight(bool right)
{
    Widget<QLabel>(this)->setAlignment((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
}

void TLabel::AutoSize()
{
    const QSize hint = Native().widget->sizeHint();
    SetSize(hint.width(), hint.height());
}

std::string TLabel::Elided(const std::string& text, int width) const
{
    // Measured in the label's own font. Text that fits the width comes back unchanged, and longer
    // text is cut and ends in an ellipsis.
    return Native().widget->fontMetrics().elidedText(Q(text), Qt::ElideRight, width).toStdString();
}

TImage::TImage(TContainer* parent, std::string name, int width, int height)
    : TControl(parent, std::move(name), NewNative(new QLabel(ParentOf(parent))))
{
    auto* label = Widget<QLabel>(this);
    label->setObjectName(Q(Name()));
    QPixmap picture(width, height);
    picture.fill(Qt::white);
    label->setPixmap(picture);
    label->setAlignment(Qt::AlignCenter);
    WatchClick(label, &OnClick);
}

void TImage::FillRect(TRect r, TColor color)
{
    auto* label = Widget<QLabel>(this);
    QPixmap picture = label->pixmap();
    // The picture is a copy of the label's. The painter is a temporary that ends with this
    // statement, so the copy is finished when it is put back below.
    QPainter(&picture).fillRect(QRect(r.Left, r.Top, r.Width, r.Height), ColorOf(color));
    label->setPixmap(picture);
}

void TImage::TextOut(TRect r, const std::string& text, const TFont& font, TColor color)
{
    auto* label = Widget<QLabel>(this);
    QPixmap picture = label->pixmap();
    {
        // The inner block ends the painter before the picture goes back to the label.
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        QFont f(Q(font.Family));
        if (font.PixelSize)
            f.setPixelSize(font.PixelSize);
        f.setBold(font.Bold);
        p.setFont(f);
        p.setPen(ColorOf(color));
        p.drawText(QRect(r.Left, r.Top, r.Width, r.Height), Qt::AlignVCenter | Qt::AlignLeft, Q(text));
    }
    label->setPixmap(picture);
}

// Check boxes and radio buttons.

std::string TButtonControl::Caption() const
{
    return FromMnemonicless(Widget<QAbstractButton>(this)->text());
}

bool TButtonControl::Checked() const
{
    return Widget<QAbstractButton>(this)->isChecked();
}

void TButtonControl::SetChecked(bool checked)
{
    auto* button = Widget<QAbstractButton>(this);
    // Qt refuses to untick the ticked button of an exclusive group, so for a radio button
    // exclusivity is lifted for the moment of the change. A check box and any ticking take the
    // short way.
    if (checked || !button->autoExclusive()) {
        button->setChecked(checked);
        return;
    }
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(true);
}

TCheckBox::TCheckBox(TContainer* parent, std::string name, const std::string& caption)
    : TButtonControl(parent, std::move(name), NewNative(new QCheckBox(Mnemonicless(caption), ParentOf(parent))))
{
    auto* box = Widget<QCheckBox>(this);
    box->setObjectName(Q(Name()));
    // Runs for ticking and unticking, by the user or through SetChecked, but not when the state
    // stays the same.
    QObject::connect(box, &QCheckBox::toggled, box, [this] { Fire(OnClick); });
}

TRadioButton::TRadioButton(TContainer* parent, std::string name, const std::string& caption)
    : TButtonControl(parent, std::move(name), NewNative(new QRadioButton(Mnemonicless(caption), ParentOf(parent))))
{
    auto* button = Widget<QRadioButton>(this);
    button->setObjectName(Q(Name()));
    // Choosing another button toggles two of them, the old one off and the new one on. The test
    // lets only the newly chosen one run its handler.
    QObject::connect(button, &QRadioButton::toggled, button, [this](bool checked) {
        if (checked)
            Fire(OnClick);
    });
}

// Buttons.

TButton::TButton(TContainer* parent, std::string name, const std::string& caption)
    : TControl(parent, std::move(name), NewNative(new QPushButton(Mnemonicless(caption), ParentOf(parent))))
{
    auto* button = Widget<QPushButton>(this);
    button->setObjectName(Q(Name()));
    QObject::connect(button, &QPushButton::clicked, button, [this] { Clicked(); });
}

TButton::TButton(TContainer* parent, std::string name, TAction* action) : TButton(parent, std::move(name), "")
{
    action_ = action;
    // Entered in the action's list before Update, so that the update can reach this button as
    // well.
    action->buttons_.push_back(this);
    action->Update();
}

std::string TButton::Caption() const
{
    return FromMnemonicless(Widget<QPushButton>(this)->text());
}

void TButton::SetCaption(const std::string& caption)
{
    Widget<QPushButton>(this)->setText(Mnemonicless(caption));
}

// The edit box and the memo.

TEdit::TEdit(TContainer* parent, std::string name)
    : TControl(parent, std::move(name), NewNative(new QLineEdit(ParentOf(parent))))
{
    Native().widget->setObjectName(Q(Name()));
}

std::string TEdit::Text() const
{
    return Widget<QLineEdit>(this)->text().toStdString();
}

void TEdit::SetText(const std::string& text)
{
    Widget<QLineEdit>(this)->setText(Q(text));
}

TMemo::TMemo(TContainer* parent, std::string name)
    : TControl(parent, std::move(name), NewNative(new QPlainTextEdit(ParentOf(parent))))
{
    auto* memo = Widget<QPlainTextEdit>(this);
    memo->setObjectName(Q(Name()));
    memo->setReadOnly(true);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono("Courier New");
    // Asks for some other fixed-pitch font where Courier New is not installed.
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(13);
    memo->setFont(mono);
}

bool TMemo::ReadOnly() const
{
    return Widget<QPlainTextEdit>(this)->isReadOnly();
}

std::vector<std::string> TMemo::Lines() const
{
    const QString text = Widget<QPlainTextEdit>(this)->toPlainText();
    std::vector<std::string> lines;
    // An empty memo gives no lines, not one empty line. Empty lines inside the text are kept: "a",
    // "" and "b" come back as three.
    if (!text.isEmpty())
        for (const QString& line : text.split('\n'))
            lines.push_back(line.toStdString());
    return lines;
}

void TMemo::Add(const std::string& line)
{
    Widget<QPlainTextEdit>(this)->appendPlainText(Q(line));
}

void TMemo::Clear()
{
    Widget<QPlainTextEdit>(this)->clear();
}

// Track bars and progress bars.

TTrackBar::TTrackBar(TContainer* parent, std::string name, int min, int max, int lineSize, int pageSize, bool marks)
    : TControl(parent, std::move(name), NewNative(new QSlider(Qt::Horizontal, ParentOf(parent))))
{
    auto* slider = Widget<QSlider>(this);
    slider->setObjectName(Q(Name()));
    slider->setRange(min, max);
    slider->setSingleStep(lineSize);
    slider->setPageStep(pageSize);
    if (marks)
        slider->setTickPosition(QSlider::TicksBelow);
    // Connected after the range is set, so that setting it up cannot call OnChange. Later changes
    // of the value call it, whether they come from the user or from SetPosition.
    QObject::connect(slider, &QSlider::valueChanged, slider, [this] { Fire(OnChange); });
}

int TTrackBar::Min() const
{
    return Widget<QSlider>(this)->minimum();
}

int TTrackBar::Max() const
{
    return Widget<QSlider>(this)->maximum();
}

int TTrackBar::Position() const
{
    return Widget<QSlider>(this)->value();
}

void TTrackBar::SetPosition(int position)
{
    // Qt brings the value into the range, so 15 on a bar of 0 to 10 becomes 10. OnChange runs only
    // if the value changes.
    Widget<QSlider>(this)->setValue(position);
}

TProgressBar::TProgressBar(TContainer* parent, std::string name, int max)
    : TControl(parent, std::move(name), NewNative(new QProgressBar(ParentOf(parent))))
{
    auto* bar = Widget<QProgressBar>(this);
    bar->setObjectName(Q(Name()));
    bar->setTextVisible(false);
    bar->setRange(0, max);
    bar->setValue(0);
    new TWatch(bar, [this, bar](QEvent* e) {
        // Acts on the press of any button, not on a completed click, and hands over x in pixels
        // from the bar's left edge.
        if (e->type() != QEvent::MouseButtonPress || !bar->isEnabled())
            return;
        const int x = static_cast<QMouseEvent*>(e)->position().toPoint().x();
        const auto handler = OnMouseDown;
        if (handler)
            Guarded([&] { handler(x); });
    });
}

int TProgressBar::Max() const
{
    return Widget<QProgressBar>(this)->maximum();
}

void TProgressBar::SetMax(int max)
{
    // If the present position lies above the new maximum, Qt resets the bar.
    Widget<QProgressBar>(this)->setMaximum(max);
}

int TProgressBar::Position() const
{
    return Widget<QProgressBar>(this)->value();
}

void TProgressBar::SetPosition(int position)
{
    // QProgressBar ignores a value outside its range, so a larger maximum has to be set before a
    // position that needs it.
    Widget<QProgressBar>(this)->setValue(position);
}

// Timers.

TTimer::TTimer(TForm* owner, std::string name, int interval) : name_(std::move(name)), native_(new TNative)
{
    native_->timer = std::make_unique<QTimer>();
    native_->timer->setObjectName(Q(name_));
    native_->timer->setInterval(interval);
    QObject::connect(native_->timer.get(), &QTimer::timeout, [this] { Fire(OnTimer); });
    // Runs from the start, before anyone could set OnTimer. A tick without a handler does nothing.
    native_->timer->start();
    owner->timers_.emplace_back(this);
}

TTimer::~TTimer() = default;

bool TTimer::Enabled() const
{
    return native_->timer->isActive();
}

void TTimer::SetEnabled(bool enabled)
{
    if (enabled)
        native_->timer->start();
    else
        native_->timer->stop();
}

int TTimer::Interval() const
{
    return native_->timer->interval();
}

void TTimer::SetInterval(int ms)
{
    native_->timer->setInterval(ms);
}

// The save dialog.

bool TSaveDialog::Execute(TForm* owner)
{
    QFileDialog dialog(WidgetOf(owner));
    dialog.setObjectName("SaveDialog");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // "Description|patterns|...": Qt shows the descriptions, which name their patterns.
    QStringList filters;
    const QStringList parts = Q(Filter).split('|');
    // Takes every second part: "Text (*.txt)|*.txt|All (*)|*" gives "Text (*.txt)" and "All (*)",
    // and Qt reads the patterns from the brackets. A last part without a partner is left out.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters << parts[i];
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(Q(DefaultExt));
    // Qt does not ask before an existing file is chosen.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!InitialDir.empty())
        dialog.setDirectory(Q(InitialDir));
    // FileName changes only when a file was chosen. After a cancel it keeps its old value.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    FileName = dialog.selectedFiles().constFirst().toStdString();
    return true;
}

} // namespace ui

namespace ui {

void TSaveDialog::AnswerNext(std::optional<std::string> typed)
{
    // Must be called before Execute: the timer cannot fire until an event loop runs, and that is
    // then the loop of the open dialog. If no file dialog is open at that time, the answer is
    // dropped.
    QTimer::singleShot(0, [typed] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        if (typed) {
            dialog->selectFile(Q(*typed));
            // accept() is protected in QFileDialog but public in QDialog. It is virtual, so the
            // file dialog's own version still runs.
            static_cast<QDialog*>(dialog)->accept(); // as the dialog's own button does
        } else {
            dialog->reject();
        }
    });
}

} // namespace ui
