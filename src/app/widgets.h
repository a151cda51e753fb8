#pragma once
// The window's building blocks: a panel whose children keep their distances to the edges they are
// anchored to, a link (a blue underlined label with the hand cursor that reports clicks), and the
// binding of an action to the button that shows it.

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QRect>

#include <vector>

class QAction;
class QAbstractButton;

enum TAnchor { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };

class TPanel : public QFrame {
public:
    // designSize: the panel's size in the designed window; places are given for that size.
    TPanel(QWidget* parent, QSize designSize);
    // Puts child at (x, y, w, h) of the designed panel. An edge named in anchors keeps its distance
    // to the same edge of the panel; a child anchored left and right stretches.
    void Place(QWidget* child, int x, int y, int w, int h, int anchors = akLeft | akTop);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Apply(QWidget* child, QRect design, int anchors);

    struct Placed {
        QPointer<QWidget> child;
        QRect design;
        int anchors;
    };
    QSize designSize_;
    std::vector<Placed> placed_;
};

// A label that reports a click, with the hand cursor.
class TClickLabel : public QLabel {
    Q_OBJECT
public:
    TClickLabel(const QString& text, QWidget* parent);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// A link: a clickable label in blue (or the colour given), underlined.
class TLinkLabel : public TClickLabel {
public:
    TLinkLabel(const QString& text, QWidget* parent, const QColor& color = Qt::blue);
};

// The button shows the action's text, hint, enabled and visible state, and a click triggers it.
void BindAction(QAbstractButton* button, QAction* action);
