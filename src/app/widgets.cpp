/*
 * Lays out a panel's children from stored design rectangles and turns labels and buttons into
 * sources of clicks. Place records a rectangle and applies it at once; each resize works it out
 * again from the design values, so earlier resizes leave no trace. BindAction keeps a button in
 * step with its action.
 */
#include "widgets.h"

#include <QAbstractButton>
#include <QAction>
#include <QMouseEvent>

TPanel::TPanel(QWidget* parent, QSize designSize) : QFrame(parent), designSize_(designSize)
{
    resize(designSize);
}

void TPanel::Place(QWidget* child, int x, int y, int w, int h, int anchors)
{
    child->setParent(this);
    placed_.push_back({child, QRect(x, y, w, h), anchors});
    Apply(child, QRect(x, y, w, h), anchors);
}

void TPanel::Apply(QWidget* child, QRect design, int anchors)
{
    // A panel designed 400 wide and now 500 has dx 100: a child at x 300 anchored right moves to
    // 400, and one 80 wide anchored left and right grows to 180.
    const int dx = width() - designSize_.width();
    const int dy = height() - designSize_.height();
    QRect r = design;
    if (anchors & akRight) {
        if (anchors & akLeft)
            r.setWidth(r.width() + dx);
        else
            r.moveLeft(r.left() + dx);
    }
    if (anchors & akBottom) {
        if (anchors & akTop)
            r.setHeight(r.height() + dy);
        else
            r.moveTop(r.top() + dy);
    }
    child->setGeometry(r);
}

void TPanel::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    for (const Placed& p : placed_)
        if (p.child)
            Apply(p.child, p.design, p.anchors);
}

TClickLabel::TClickLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setCursor(Qt::PointingHandCursor);
}

void TClickLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // A release after dragging off the label is no click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}

void BindAction(QAbstractButton* button, QAction* action)
{
    auto show = [button, action] {
        button->setText(action->text());
        button->setToolTip(action->toolTip());
        button->setEnabled(action->isEnabled());
        button->setVisible(action->isVisible());
    };
    show();
    // Destroying either object ends both connections, so the lambdas never use a dangling pointer.
    QObject::connect(action, &QAction::changed, button, show);
    QObject::connect(button, &QAbstractButton::clicked, action, [action] { action->trigger(); });
}

TLinkLabel::TLinkLabel(const QString& text, QWidget* parent, const QColor& color) : TClickLabel(text, parent)
{
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
}
