#include "qt_services.h"

#include "platform/pump.h"
#include "platform/thread_stop.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

namespace {

QMessageBox::Icon IconOf(unsigned flags)
{
    switch (flags & 0xF0) {
    case platform::MB_ICONERROR: return QMessageBox::Critical;
    case platform::MB_ICONWARNING: return QMessageBox::Warning;
    case platform::MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

int ShowHere(const std::string& text, const std::string& caption, unsigned flags, platform::WindowHandle owner)
{
    QMessageBox box(IconOf(flags), QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok,
                    dynamic_cast<QWidget*>(owner));
    box.exec();
    return platform::IDOK;
}

} // namespace

int TQtMessageBoxes::show(const std::string& text, const std::string& caption, unsigned flags,
                          platform::WindowHandle owner)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return ShowHere(text, caption, flags, owner);
    // The request owns the promise: when the application goes before it runs, the promise breaks and
    // the waiting thread goes on. A thread asked to stop meanwhile stops waiting (the window's thread
    // may be waiting for it to end), and a box it no longer waits for is not shown.
    auto answer = std::make_shared<std::promise<int>>();
    auto abandoned = std::make_shared<std::atomic<bool>>(false);
    std::future<int> result = answer->get_future();
    QMetaObject::invokeMethod(
        app,
        [answer, abandoned, text, caption, flags, owner] {
            answer->set_value(*abandoned ? platform::IDOK : ShowHere(text, caption, flags, owner));
        },
        Qt::QueuedConnection);
    answer.reset();
    while (result.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        if (platform::ThisThreadStopRequested()) {
            *abandoned = true;
            return platform::IDOK;
        }
    }
    try {
        return result.get();
    } catch (const std::future_error&) {
        return platform::IDOK;
    }
}

TQtServices::TQtServices()
    : previousBoxes_(platform::SetMessageBoxService(&boxes_)),
      previousPump_(platform::SetMessagePump([] { QCoreApplication::processEvents(); }))
{
}

TQtServices::~TQtServices()
{
    platform::SetMessagePump(std::move(previousPump_));
    platform::SetMessageBoxService(previousBoxes_);
}
