// The capture device list and the loading of the capture library.

#include "capture_fixture.h"

#include "platform/system/exception.h"

using platform::VirtualCapture;

namespace {

// Copies the names out of the global list in list order, duplicates included, so one comparison
// checks count, order and text together.
std::vector<std::string> Names()
{
    std::vector<std::string> names;
    for (const TDeviceDesc& d : CaptureDeviceList)
        names.push_back(d.Name);
    return names;
}

TEST(DeviceList, ListsDevicesInOrderWithoutTheDefaultEntry)
{
    VirtualCapture capture;
    auto a = capture.AddDevice("Микрофон", VirtualCapture::Silence());
    auto b = capture.AddDevice("Line In", VirtualCapture::Silence());
    auto c = capture.AddDevice("Микрофон", VirtualCapture::Silence()); // same text, another device
    LoadDirectSound();

    RefreshCaptureDeviceList();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Микрофон", "Line In", "Микрофон"}));
    ASSERT_EQ(CaptureDeviceList.size(), 3u);
    // Entries 0 and 2 have equal names, so only the Guid shows that each stands for its own device
    // and that the order held.
    EXPECT_EQ(CaptureDeviceList[0].Guid, a->guid);
    EXPECT_EQ(CaptureDeviceList[2].Guid, c->guid);
    EXPECT_NE(CaptureDeviceList[0].Guid, CaptureDeviceList[2].Guid);

    // A second refresh gives the same list anew; an unplugged device is gone from the next one.
    RefreshCaptureDeviceList();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Микрофон", "Line In", "Микрофон"}));
    // Line In sits between the two devices of equal name, so its removal must leave both of them;
    // merging by name would leave one.
    b->Unplug();
    RefreshCaptureDeviceList();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Микрофон", "Микрофон"}));

    // The list is global and would carry its entries into the next test of this process.
    ClearCaptureDeviceList();
    EXPECT_TRUE(CaptureDeviceList.empty());
    UnloadDirectSound();
}

TEST(DeviceList, OneDeviceReportedAlsoAsTheDefaultGivesOneEntry)
{
    VirtualCapture capture;
    capture.AddDevice("USB Audio", VirtualCapture::Silence());
    LoadDirectSound();
    RefreshCaptureDeviceList();
    EXPECT_EQ(Names(), std::vector<std::string>{"USB Audio"});
    UnloadDirectSound();
}

TEST(DeviceList, NoDevicesIsNoError)
{
    VirtualCapture capture;
    LoadDirectSound();
    // A made-up entry, so that the empty list below proves the refresh discarded old content and
    // didn't merely add nothing.
    CaptureDeviceList.push_back({"stale", {}});
    EXPECT_NO_THROW(RefreshCaptureDeviceList());
    EXPECT_TRUE(CaptureDeviceList.empty());
    UnloadDirectSound();
}

// Without a backend, or with a library that lacks the enumeration, every refresh fails and the list
// stays empty.
TEST(DeviceList, MissingLibraryFailsEachRefresh)
{
    for (bool installed : {false, true}) {
        SCOPED_TRACE(installed ? "library without the enumeration" : "no backend");
        std::unique_ptr<VirtualCapture> capture;
        if (installed) {
            capture = std::make_unique<VirtualCapture>();
            capture->AddDevice("Микрофон", VirtualCapture::Silence());
            capture->missingEnumerate = true;
        }
        // In the first pass capture is still null and no backend is installed; in the second the
        // backend exists with a device, but its enumeration is marked missing before the load.
        LoadDirectSound();
        CaptureDeviceList.push_back({"stale", {}});
        // Two rounds show that the failure repeats and isn't reported only once. The stale entry
        // must be gone after the first.
        for (int i = 0; i < 2; ++i) {
            try {
                RefreshCaptureDeviceList();
                ADD_FAILURE() << "no error";
            } catch (const Exception& e) {
                // Searching backwards from position 0 can match only at the very start, so this
                // checks the message's prefix and leaves the rest of the text open.
                EXPECT_EQ(e.message().rfind("UDirectSoundRecord.@85-280@: ", 0), 0u) << e.message();
            }
            EXPECT_TRUE(CaptureDeviceList.empty());
        }
        // Unloaded inside the loop, while this pass's backend is still alive; capture is destroyed
        // when the pass ends.
        UnloadDirectSound();
    }
}

// The codes read backwards in hex: for "RIFF", R is 0x52 in the lowest byte, then I 0x49, F 0x46,
// F 0x46, giving 0x46464952. Stored on a little-endian machine, the bytes spell the text in order.
TEST(DeviceList, MakeFourCCPutsTheFirstCharacterLowest)
{
    const struct {
        const char* text;
        uint32_t code;
    } cases[] = {{"RIFF", 0x46464952}, {"WAVE", 0x45564157}, {"fmt ", 0x20746D66}, {"data", 0x61746164}};
    for (const auto& c : cases)
        EXPECT_EQ(MakeFourCC(c.text[0], c.text[1], c.text[2], c.text[3]), c.code) << c.text;
}

} // namespace
