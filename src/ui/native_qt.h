#pragma once
// The Qt backend's control: the widget, and the widget its children go into (a scroll box's
// scrolled area; the widget itself otherwise).

#include "controls.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace ui {

struct TNative {
    QPointer<QWidget> widget;
    QPointer<QWidget> client;
    std::unique_ptr<QTimer> timer; // a timer's own
    QWidget* Client() const { return client ? client.data() : widget.data(); }
};

// The widget of a form, for the services that show boxes over it.
inline QWidget* WidgetOf(const TForm* form)
{
    return form ? form->Native().widget.data() : nullptr;
}

} // namespace ui
