/*
 * Holds two process-wide hooks, one for message boxes and one for pumping messages; each setter
 * returns the hook it replaces, so a caller can put it back.
 */
#include "msgbox.h"
#include "pump.h"

#include <cstdio>
#include <utility>

namespace platform {

namespace {
MessageBoxService* g_messageBoxes = nullptr;
std::function<void()> g_pump;
} // namespace

MessageBoxService* SetMessageBoxService(MessageBoxService* service)
{
    return std::exchange(g_messageBoxes, service);
}

int MessageBox(const std::string& text, const std::string& caption, unsigned flags, WindowHandle owner)
{
    // Without a service the text goes to stderr and the answer is IDOK, whatever buttons flags
    // asked for.
    if (g_messageBoxes)
        return g_messageBoxes->show(text, caption, flags, owner);
    std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
    return IDOK;
}

std::function<void()> SetMessagePump(std::function<void()> pump)
{
    return std::exchange(g_pump, std::move(pump));
}

void ProcessMessages()
{
    if (g_pump)
        g_pump();
}

} // namespace platform
