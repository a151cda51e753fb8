#include "qt_services.h"

#include "platform/pump.h"
#include "platform/thread_stop.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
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

QMessageBox* NewBox(const std::string& text, const std::string& caption, unsigned flags, platform::WindowHandle owner)
{
    return new QMessageBox(IconOf(flags), QString::fromStdString(caption), QString::fromStdString(text),
                           QMessageBox::Ok, dynamic_cast<QWidget*>(owner));
}

int ShowHere(const std::string& text, const std::string& caption, unsigned flags, platform::WindowHandle owner)
{
    std::unique_ptr<QMessageBox> box(NewBox(text, caption, flags, owner));
    box->exec();
    return platform::IDOK;
}

} // namespace

TQtMessageBoxes::~TQtMessageBoxes()
{
    for (const QPointer<QMessageBox>& box : threadBoxes_)
        delete box.data();
}

int TQtMessageBoxes::show(const std::string& text, const std::string& caption, unsigned flags,
                          platform::WindowHandle owner)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return ShowHere(text, caption, flags, owner);
    // The box blocks only the asking thread, which waits for its answer: the window goes on working
    // (a capture thread's error must not stop the other devices' levels, or "Стоп"). The request and
    // then the box own the promise: when either goes unanswered, the promise breaks and the waiting
    // thread goes on. A thread asked to stop meanwhile stops waiting (the window's thread may be
    // waiting for it to end); a box it no longer waits for is not shown, or closed.
    auto answer = std::make_shared<std::promise<int>>();
    auto abandoned = std::make_shared<std::atomic<bool>>(false);
    auto shown = std::make_shared<QPointer<QMessageBox>>(); // the window's thread only
    std::future<int> result = answer->get_future();
    QMetaObject::invokeMethod(
        app,
        [this, answer, abandoned, shown, text, caption, flags, owner] {
            if (*abandoned)
                return;
            QMessageBox* box = NewBox(text, caption, flags, owner);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setWindowModality(Qt::NonModal);
            QObject::connect(box, &QMessageBox::finished, [answer] { answer->set_value(platform::IDOK); });
            *shown = box;
            std::erase_if(threadBoxes_, [](const QPointer<QMessageBox>& b) { return b.isNull(); });
            threadBoxes_.push_back(box);
            box->show();
        },
        Qt::QueuedConnection);
    answer.reset();
    while (result.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        if (platform::ThisThreadStopRequested()) {
            *abandoned = true;
            QMetaObject::invokeMethod(
                app, [shown] { if (*shown) (*shown)->close(); }, Qt::QueuedConnection);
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
