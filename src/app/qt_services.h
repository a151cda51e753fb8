#pragma once
// The Qt implementations of the services the engine asks the window for: message boxes (shown by
// the window's thread, also when a capture thread asks) and letting the window process its pending
// messages during a long operation. Installed for the lifetime of one object.

#include "platform/msgbox.h"

#include <QMessageBox>
#include <QPointer>

#include <functional>
#include <vector>

class TQtMessageBoxes : public platform::MessageBoxService {
public:
    // Closes the boxes of other threads that are still open.
    ~TQtMessageBoxes() override;
    // A box asked for on another thread is handed to the thread of the application object, which shows
    // it without blocking its windows, and the asking thread waits for the answer (IDOK when the
    // application ends first).
    int show(const std::string& text, const std::string& caption, unsigned flags, platform::WindowHandle owner) override;

private:
    std::vector<QPointer<QMessageBox>> threadBoxes_; // the window's thread only
};

class TQtServices {
public:
    TQtServices();
    ~TQtServices();
    TQtServices(const TQtServices&) = delete;
    TQtServices& operator=(const TQtServices&) = delete;

private:
    TQtMessageBoxes boxes_;
    platform::MessageBoxService* previousBoxes_;
    std::function<void()> previousPump_;
};
