// The services the engine asks the window for, with Qt: a message box asked for by a capture thread
// is shown by the window's thread while the asking thread waits; the message pump runs pending events.
#include "window_fixture.h"

#include "native_qt.h"

#include "platform/system/pump.h"
#include "platform/system/thread_stop.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <thread>

namespace windowtest {
namespace {

using ServicesTest = WindowTest;

// The box blocks only the asking thread: the window's thread shows it without a modal loop, so the
// window goes on working (a timer of its own finds the box and answers it).
TEST_F(ServicesTest, ABoxOfAnotherThreadIsShownByTheWindowsThreadAndAnswered)
{
    TfrmMain& w = Open();
    ui::TWindowServices services;
    std::atomic<int> answer{0};
    bool answered = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        QMessageBox* box = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(window); b && b->isVisible())
                box = b;
        if (!box || answered)
            return;
        answered = true;
        EXPECT_FALSE(box->isModal());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the window stays usable";
        EXPECT_EQ(box->text(), "Ошибка в потоке");
        EXPECT_EQ(box->windowTitle(), "Внимание");
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_EQ(box->parentWidget(), ui::WidgetOf(&w));
        EXPECT_EQ(answer, 0); // the asking thread still waits
        box->button(QMessageBox::Ok)->click();
    });
    user.start(20);
    std::thread capture([&] {
        answer = platform::MessageBox("Ошибка в потоке", "Внимание", platform::MB_ICONERROR, &w);
    });
    EXPECT_TRUE(WaitUntil([&] { return answer != 0; }));
    capture.join();
    EXPECT_TRUE(answered);
    EXPECT_EQ(answer, platform::IDOK);
}

TEST_F(ServicesTest, AThreadAskedToStopGivesUpWaitingForItsBox)
{
    TfrmMain& w = Open();
    ui::TWindowServices services;
    std::atomic<bool> stop{false};
    std::atomic<bool> asking{false};
    std::thread capture([&] {
        platform::SetThisThreadStopFlag(&stop);
        asking = true;
        platform::MessageBox("Ошибка в потоке", "Внимание", platform::MB_OK, &w);
    });
    while (!asking)
        std::this_thread::yield();
    // The window's thread waits for the thread to end without processing its events, as the
    // destruction of a device does: the thread must not wait for its box for ever.
    stop = true;
    capture.join();
    platform::ProcessMessages(); // the request it left behind shows nothing
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(ServicesTest, ThePumpRunsWhatIsPending)
{
    Open();
    ui::TWindowServices services;
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    platform::ProcessMessages();
    EXPECT_TRUE(ran);
}

} // namespace
} // namespace windowtest
