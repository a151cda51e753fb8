/*
 * Forwards each mixer call to the one installed backend, held in g_backend. With none installed,
 * the device count is 0, calls that take a device id report a bad id and calls that take a handle
 * report an invalid handle. Names are cut here after a successful read, so a backend may fill in
 * longer ones. Nothing here locks, so the backend has to be in place before other threads call in.
 */
#include "mixer.h"

#include <utility>

namespace platform {

namespace {

std::shared_ptr<MixerBackend> g_backend;

void CutLine(MixerLine& line)
{
    line.szName = CutName(line.szName, MIXER_LONG_NAME_CHARS);
    line.Target.szPname = CutName(line.Target.szPname, MAXPNAMELEN);
}

} // namespace

std::shared_ptr<MixerBackend> SetMixerBackend(std::shared_ptr<MixerBackend> backend)
{
    // The caller receives the old backend's reference and can put it back later; dropping it may
    // destroy that backend.
    return std::exchange(g_backend, std::move(backend));
}

unsigned mixerGetNumDevs()
{
    return g_backend ? g_backend->numDevs() : 0;
}

int mixerOpen(MixerHandle* handle, unsigned id, WindowHandle window, uint32_t flags)
{
    if (!g_backend)
        return MMSYSERR_BADDEVICEID;
    if (!handle)
        return MMSYSERR_INVALPARAM;
    // Any bit besides CALLBACK_WINDOW is refused, so 0x10001 fails before the backend is called.
    if (flags & ~CALLBACK_WINDOW)
        return MMSYSERR_INVALFLAG;
    return g_backend->open(*handle, id, flags & CALLBACK_WINDOW ? window : nullptr);
}

int mixerGetDevCaps(unsigned id, MixerCaps& caps)
{
    const int result = g_backend ? g_backend->devCaps(id, caps) : MMSYSERR_BADDEVICEID;
    // A backend may have filled in part of the record before failing, or the caller may pass in
    // old values; neither survives an error.
    if (result != MMSYSERR_NOERROR)
        caps = MixerCaps{};
    caps.szPname = CutName(caps.szPname, MAXPNAMELEN);
    return result;
}

int mixerGetLineInfo(MixerHandle handle, MixerLine& line, uint32_t flags)
{
    if (!g_backend)
        return MMSYSERR_INVALHANDLE;
    const int result = g_backend->lineInfo(handle, line, flags);
    if (result == MMSYSERR_NOERROR)
        CutLine(line);
    return result;
}

int mixerGetLineControls(MixerHandle handle, MixerLineControls& controls, uint32_t flags)
{
    return g_backend ? g_backend->lineControls(handle, controls, flags) : MMSYSERR_INVALHANDLE;
}

int mixerGetControlDetails(MixerHandle handle, MixerControlDetails& details, uint32_t flags)
{
    if (!g_backend)
        return MMSYSERR_INVALHANDLE;
    const int result = g_backend->controlDetails(handle, details, flags);
    // Compared as a whole value, since the VALUE read is 0 and has no bit to test. Reads of values
    // leave listTexts alone.
    if (result == MMSYSERR_NOERROR && flags == MIXER_GETCONTROLDETAILSF_LISTTEXT)
        for (MixerListText& text : details.listTexts)
            text.szName = CutName(text.szName, MIXER_LONG_NAME_CHARS);
    return result;
}

int mixerSetControlDetails(MixerHandle handle, const MixerControlDetails& details, uint32_t flags)
{
    return g_backend ? g_backend->setControlDetails(handle, details, flags) : MMSYSERR_INVALHANDLE;
}

int mixerClose(MixerHandle handle)
{
    return g_backend ? g_backend->close(handle) : MMSYSERR_INVALHANDLE;
}

} // namespace platform
