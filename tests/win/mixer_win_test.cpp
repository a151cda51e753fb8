// The Windows mixer backend as the window's line operations (AMixer) use it. Under Wine the endpoint
// volume refuses every new volume (E_NOTIMPL): that control is disabled, so the window shows it
// greyed instead of failing twice a second. An endpoint volume that works, or that starts refusing
// later, Wine cannot give: a thin stand-in plays it.

#include "mixer/AMixer.h"
#include "platform/mixer/mixer_win.h"
#include "support/recorders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

#include <windows.h>
#include <endpointvolume.h>

namespace {

using namespace platform;

// The state the window reads of a mixer's recording line.
struct LineState {
    int left = -1, right = -1, switchValue = -1;
    bool stereo = false, volumeDisabled = true, switchDisabled = true, isListItem = false;
};

LineState Read(TAudioMixer& mixer)
{
    LineState s;
    EXPECT_TRUE(mixer.GetLineState(mixer.WaveInDestination(), -1, s.left, s.right, s.switchValue, s.stereo,
                                   s.volumeDisabled, s.switchDisabled, s.isListItem));
    return s;
}

// The id of the mixer device whose recording line records from the device of that name, or -1.
int MixerOf(const std::string& device)
{
    RefreshMixerList();
    for (const TMixerDesc& m : MixerList)
        if (m.Name == device)
            return m.MixerId;
    return -1;
}

TEST(WinMixer, TheVolumeWineRefusesIsDisabledAndNeverAnError)
{
    SetMixerBackend(WinMixerBackend());
    testsupport::MessageBoxRecorder boxes;
    const int id = MixerOf("Tone 440 Hz");
    ASSERT_GE(id, 0) << "no mixer records from Tone 440 Hz";
    TAudioMixer mixer;
    mixer.SetMixerId(id);
    ASSERT_GE(mixer.WaveInDestination(), 0);

    // Read back as the window's timer does, and written as its slider would be.
    for (int tick = 0; tick < 3; ++tick) {
        const LineState s = Read(mixer);
        EXPECT_EQ(s.left, 65535);
        EXPECT_FALSE(s.switchDisabled) << "Wine accepts mute";
        mixer.SetLineState(mixer.WaveInDestination(), -1, 1000, -1, -1);
    }
    EXPECT_EQ(Read(mixer).left, 65535) << "the refused volume stays as it was";
    mixer.CloseMixer();
    // The panels built anew: the refused volume is disabled.
    TAudioMixer again;
    again.SetMixerId(id);
    EXPECT_TRUE(Read(again).volumeDisabled);
    EXPECT_FALSE(Read(again).switchDisabled);
    EXPECT_TRUE(boxes.boxes().empty());
    again.CloseMixer();
    SetMixerBackend(nullptr);
}

// An endpoint volume as Windows keeps it, for every endpoint: a level, a mute, the channels' levels,
// and refusals on demand.
class FakeVolume : public IAudioEndpointVolume {
public:
    float level = 0.5f;
    BOOL mute = FALSE;
    std::vector<float> channels; // none: the channels are not told, as Wine's volume does
    HRESULT levelAnswer = S_OK; // what a new level gets
    HRESULT muteAnswer = S_OK;
    int writes = 0; // of the level and the mute, refused ones too

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!IsEqualIID(iid, __uuidof(IUnknown)) && !IsEqualIID(iid, __uuidof(IAudioEndpointVolume)))
            return E_NOINTERFACE;
        AddRef();
        *out = this;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override { return --references_; } // lives on the test's stack
    HRESULT STDMETHODCALLTYPE SetMasterVolumeLevelScalar(float value, LPCGUID) override
    {
        ++writes;
        if (SUCCEEDED(levelAnswer))
            level = value;
        return levelAnswer;
    }
    HRESULT STDMETHODCALLTYPE GetMasterVolumeLevelScalar(float* value) override
    {
        *value = level;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetMute(BOOL value, LPCGUID) override
    {
        ++writes;
        if (SUCCEEDED(muteAnswer))
            mute = value;
        return muteAnswer;
    }
    HRESULT STDMETHODCALLTYPE GetMute(BOOL* value) override
    {
        *value = mute;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetChannelCount(UINT* count) override
    {
        *count = UINT(channels.size());
        return channels.empty() ? E_NOTIMPL : S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetChannelVolumeLevelScalar(UINT channel, float value, LPCGUID) override
    {
        ++writes;
        if (channel >= channels.size())
            return E_INVALIDARG;
        if (SUCCEEDED(levelAnswer))
            channels[channel] = value;
        return levelAnswer;
    }
    HRESULT STDMETHODCALLTYPE GetChannelVolumeLevelScalar(UINT channel, float* value) override
    {
        if (channel >= channels.size())
            return E_INVALIDARG;
        *value = channels[channel];
        return S_OK;
    }
    // What the backend does not use.
    HRESULT STDMETHODCALLTYPE RegisterControlChangeNotify(IAudioEndpointVolumeCallback*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnregisterControlChangeNotify(IAudioEndpointVolumeCallback*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetMasterVolumeLevel(float, LPCGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMasterVolumeLevel(float*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetChannelVolumeLevel(UINT, float, LPCGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetChannelVolumeLevel(UINT, float*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetVolumeStepInfo(UINT*, UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE VolumeStepUp(LPCGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE VolumeStepDown(LPCGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryHardwareSupport(DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetVolumeRange(float*, float*, float*) override { return E_NOTIMPL; }

private:
    std::atomic<ULONG> references_{1};
};

class WinMixerOnAVolume : public ::testing::Test {
protected:
    WinMixerOnAVolume()
    {
        SetMixerBackend(WinMixerBackend([this](const std::wstring&) {
            volume.AddRef();
            return static_cast<IAudioEndpointVolume*>(&volume);
        }));
    }
    ~WinMixerOnAVolume() override
    {
        mixer.reset();
        SetMixerBackend(nullptr);
    }

    TAudioMixer& Open()
    {
        const int id = MixerOf("Tone 440 Hz");
        EXPECT_GE(id, 0);
        mixer = std::make_unique<TAudioMixer>();
        mixer->SetMixerId(id);
        return *mixer;
    }

    FakeVolume volume;
    testsupport::MessageBoxRecorder boxes;
    std::unique_ptr<TAudioMixer> mixer;
};

// Opening and reading write nothing to the endpoint (a change made meanwhile in the Windows sound
// settings stays); the slider and the check box reach it, and a change made elsewhere reads back.
TEST_F(WinMixerOnAVolume, VolumeAndMuteReachTheEndpoint)
{
    TAudioMixer& m = Open();
    LineState s = Read(m);
    EXPECT_FALSE(s.volumeDisabled);
    EXPECT_FALSE(s.switchDisabled);
    EXPECT_EQ(s.left, 32768);
    EXPECT_EQ(s.switchValue, 0);
    EXPECT_EQ(volume.writes, 0);

    m.SetLineState(m.WaveInDestination(), -1, 16384, -1, -1);
    EXPECT_NEAR(volume.level, 0.25f, 1e-4);
    EXPECT_TRUE(m.SetLineSwitch(m.WaveInDestination(), -1, true));
    EXPECT_TRUE(volume.mute);

    volume.level = 1.0f; // moved in the Windows sound settings
    volume.mute = FALSE;
    s = Read(m);
    EXPECT_EQ(s.left, 65535);
    EXPECT_EQ(s.switchValue, 0);
    EXPECT_TRUE(boxes.boxes().empty());
}

// A control Windows refuses (here the mute) is disabled in the mixers opened after a write was
// refused, and later writes never reach the endpoint; the other control stays usable.
TEST_F(WinMixerOnAVolume, ARefusedControlIsDisabledTheOtherWorks)
{
    volume.muteAnswer = E_NOTIMPL;
    EXPECT_FALSE(Read(Open()).switchDisabled) << "nothing was tried yet";
    EXPECT_FALSE(mixer->SetLineSwitch(mixer->WaveInDestination(), -1, true));
    TAudioMixer& m = Open();
    const LineState s = Read(m);
    EXPECT_TRUE(s.switchDisabled);
    EXPECT_FALSE(s.volumeDisabled);
    EXPECT_FALSE(m.SetLineSwitch(m.WaveInDestination(), -1, true));
    EXPECT_EQ(volume.writes, 1);
    EXPECT_FALSE(volume.mute);
    m.SetLineState(m.WaveInDestination(), -1, 0, -1, -1);
    EXPECT_EQ(volume.level, 0.0f);
    EXPECT_TRUE(boxes.boxes().empty());
}

// An endpoint that tells its channels' volumes has a volume per channel: each channel reads apart, and
// a write reaches only the channels it changes (a change made meanwhile to another channel stays).
TEST_F(WinMixerOnAVolume, EachChannelsVolumeIsReadAndSetApart)
{
    volume.channels = {0.25f, 0.75f};
    TAudioMixer& m = Open();
    const int dest = m.WaveInDestination();
    std::vector<int> read;
    ASSERT_TRUE(m.GetLineVolumes(dest, -1, read));
    EXPECT_EQ(read, (std::vector<int>{16384, 49151}));
    EXPECT_EQ(volume.writes, 0);

    EXPECT_TRUE(m.SetLineVolume(dest, -1, 1, 65535));
    EXPECT_EQ(volume.channels, (std::vector<float>{0.25f, 1.0f}));
    EXPECT_EQ(volume.writes, 1);
    volume.channels[0] = 0.5f; // moved in the Windows sound settings
    ASSERT_TRUE(m.GetLineVolumes(dest, -1, read));
    EXPECT_EQ(read, (std::vector<int>{32768, 65535}));
    EXPECT_TRUE(m.SetLineVolume(dest, -1, -1, 0));
    EXPECT_EQ(volume.channels, (std::vector<float>{0.0f, 0.0f}));

    // Refused: disabled from then on, as the master volume is.
    volume.levelAnswer = E_NOTIMPL;
    EXPECT_FALSE(m.SetLineVolume(dest, -1, 0, 100));
    EXPECT_TRUE(Read(Open()).volumeDisabled);
    EXPECT_TRUE(boxes.boxes().empty());
}

} // namespace
