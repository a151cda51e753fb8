// Without a sound server the capture library's entry points are absent: every refresh of the device
// list fails and no capture thread can open a device. This binary holds only this test, so that no
// earlier test has connected the process.

#include "DirectSound.h"
#include "UDirectSoundRecord.h"
#include "platform/system/exception.h"
#include "support/wavfiles.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

TEST(NoSoundServer, EntryPointsAreAbsent)
{
    testsupport::TempDir dir;
    // A socket that takes connections but never answers: the connection gives up after its time limit.
    const std::string silent = dir.path("silent");
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    silent.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);

    for (const std::string& server : {dir.path("nothing here"), silent}) {
        SCOPED_TRACE(server);
        setenv("PULSE_SERVER", ("unix:" + server).c_str(), 1);
        platform::SetCaptureBackend(&platform::PulseCaptureBackend());
        LoadDirectSound();
        EXPECT_FALSE(DirectSoundCaptureEnumerate);
        EXPECT_FALSE(DirectSoundCaptureCreate);
        EXPECT_THROW(RefreshCaptureDeviceList(), Exception);
        EXPECT_TRUE(CaptureDeviceList.empty());
        UnloadDirectSound();
        platform::SetCaptureBackend(nullptr);
    }
    close(listener);
}

} // namespace
