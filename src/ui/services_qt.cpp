// The application and the window-facing services with Qt: message boxes (shown by the window's
// thread, also when a capture thread asks), the message pump, the screen and the media players.
#include "application.h"
#include "media_player_qt.h"
#include "native_qt.h"

#include "platform/system/language.h"
#include "platform/system/msgbox.h"

#include "platform/system/pump.h"
#include "platform/system/thread_stop.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLocale>
#include <QLoggingCategory>
#include <QScreen>
#include <QStyleHints>
#include <QInputEvent>
#include <QMessageBox>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <vector>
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
                           QMessageBox::Ok, ui::WidgetOf(dynamic_cast<ui::TForm*>(owner)));
}

int ShowHere(const std::string& text, const std::string& caption, unsigned flags, platform::WindowHandle owner)
{
    std::unique_ptr<QMessageBox> box(NewBox(text, caption, flags, owner));
    box->exec();
    return platform::IDOK;
}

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

} // namespace

namespace ui {

struct TWindowServices::TImpl {
    TQtMessageBoxes boxes;
    platform::MessageBoxService* previousBoxes = nullptr;
    std::function<void()> previousPump;
};

TWindowServices::TWindowServices() : impl_(std::make_unique<TImpl>())
{
    impl_->previousBoxes = platform::SetMessageBoxService(&impl_->boxes);
    impl_->previousPump = platform::SetMessagePump([] { QCoreApplication::processEvents(); });
}

TWindowServices::~TWindowServices()
{
    platform::SetMessagePump(std::move(impl_->previousPump));
    platform::SetMessageBoxService(impl_->previousBoxes);
}

namespace {

// The time stamp of the input event being handled, 0 while none is.
int64_t inputTime = 0;

// Knows which input event it is handling (the window system's: an event made by the program itself
// carries no time).
class TQtApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        const bool input = event->isInputEvent() && static_cast<QInputEvent*>(event)->timestamp() != 0;
        const int64_t outer = inputTime;
        if (input)
            inputTime = int64_t(static_cast<QInputEvent*>(event)->timestamp());
        const bool handled = QApplication::notify(receiver, event);
        if (input)
            inputTime = outer;
        return handled;
    }
};

} // namespace

int64_t InputTime()
{
    return inputTime;
}

int DoubleClickTime()
{
    return QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

struct TApplication::TImpl {
    std::unique_ptr<QApplication> app;
};

TApplication::TApplication(int& argc, char** argv) : impl_(std::make_unique<TImpl>())
{
    // Playback needs the FFmpeg media backend, chosen before the application object exists. Its
    // diagnostics (">>>> listing codecs" and the like) stay off the terminal; QT_LOGGING_RULES can
    // bring them back.
    setenv("QT_MEDIA_BACKEND", "ffmpeg", 1);
    QLoggingCategory::setFilterRules("default.debug=false\nqt.multimedia.ffmpeg*.debug=false");
    impl_->app = std::make_unique<TQtApplication>(argc, argv);
    QLocale::setDefault(platform::Language() == "ru" ? QLocale(QLocale::Russian, QLocale::Russia)
                                                     : QLocale(QLocale::English, QLocale::UnitedStates));
}

TApplication::~TApplication() = default;

int TApplication::Run()
{
    return impl_->app->exec();
}

void TApplication::ProcessMessages(int ms)
{
    QElapsedTimer clock;
    clock.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (clock.elapsed() < ms)
            QThread::msleep(2);
    } while (clock.elapsed() < ms);
}

int ScreenWidth()
{
    return QGuiApplication::primaryScreen()->geometry().width();
}

int ScreenHeight()
{
    return QGuiApplication::primaryScreen()->geometry().height();
}

std::unique_ptr<platform::MediaPlayerFactory> SystemMediaPlayers()
{
    return std::make_unique<TQtMediaPlayerFactory>();
}

} // namespace ui
