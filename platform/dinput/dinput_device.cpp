// The DirectInput object and the system keyboard and mouse devices.
#include "dinput_internal.h"

#include "win32/win32_window_internal.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

// These formats carry no object table (zero objects, null pointer), so only their data size
// matters. SetDataFormat compares dwDataSize alone: 256 bytes for the keyboard (one byte per DIK
// code), or the size of DIMOUSESTATE or DIMOUSESTATE2 for the mouse.
const DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), 0x2, 256, 0, nullptr};
const DIDATAFORMAT c_dfDIMouse = {
    sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), 0x2, sizeof(DIMOUSESTATE), 0, nullptr};
const DIDATAFORMAT c_dfDIMouse2 = {
    sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), 0x2, sizeof(DIMOUSESTATE2), 0, nullptr};

namespace dinput {
namespace {

// The largest event buffer a device keeps; larger requests are clamped.
constexpr DWORD kMaxBufferSize = 4096;

enum class Kind { Keyboard, Mouse };

// Climbs the parent chain while the window has WS_CHILD. It returns null when any window on the
// way is unknown to win32::Lookup. Callers compare the result with GetForegroundWindow and with
// the top-level window an event names.
HWND TopLevelOf(HWND hwnd) {
    auto w = win32::Lookup(hwnd);
    while (w && (w->style & WS_CHILD))
        w = win32::Lookup(w->parent);
    return w ? w->handle : nullptr;
}

class Device;

// Live devices, for the feed and for exclusive access.
struct Registry {
    // Every Device method and the whole feed loop run under this one lock.
    std::recursive_mutex mutex;
    // Raw pointers. The constructor adds each device and the destructor removes it, so the list
    // holds only live devices.
    std::vector<Device*> devices;
    // A counter shared by all devices. Push stamps each buffered event with the next value, so
    // events of different devices can be ordered against each other.
    std::atomic<DWORD> sequence{0};
};

// A function-local static, built on first use, so devices made during static initialisation still
// find it.
Registry& Reg() {
    static Registry r;
    return r;
}

class Device final : public IDirectInputDevice8A {
  public:
    // refs_ starts at 1, so the caller of CreateDevice owns the first reference.
    explicit Device(Kind kind) : kind_(kind) {
        std::lock_guard<std::recursive_mutex> lock(Reg().mutex);
        Reg().devices.push_back(this);
    }
    ~Device() override {
        std::lock_guard<std::recursive_mutex> lock(Reg().mutex);
        std::erase(Reg().devices, this);
    }

    // Only IUnknown and the ANSI device interface are answered. Each success adds a reference that
    // the caller must Release.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDirectInputDevice8A) {
            AddRef();
            *ppv = this;
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    // The device deletes itself when the count reaches zero; the destructor then takes it out of
    // the registry under the lock.
    ULONG Release() override {
        ULONG n = --refs_;
        if (n == 0) delete this;
        return n;
    }

    HRESULT SetDataFormat(LPCDIDATAFORMAT df) override {
        std::lock_guard<std::recursive_mutex> lock(Reg().mutex);
        if (!df) return DIERR_INVALIDPARAM;
        if (acquired_) return DIERR_ACQUIRED;
        // For example, a mouse given DIMOUSESTATE (16 bytes) or DIMOUSESTATE2 (20 bytes) passes,
        // and a keyboard given a 16-byte format fails. A nonzero dataSize_ later marks the format
        // as set.
        bool fits = kind_ == Kind::Keyboard ? df->dwDataSize == c_dfDIKeyboard.dwDataSize
                                            : df->dwDataSize == c_dfDIMouse.dwDataSize ||
                                                  df->dwDataSize == c_dfDIMouse2.dwDataSize;
        if (df->dwSize != sizeof(DIDATAFORMAT) || !fits) return DIERR_INVALIDPARAM;
        dataSize_ = df->dwDataSize;
        return DI_OK;
    }

    HRESULT SetCooperativeLevel(HWND hwnd, DWORD flags) override {
        std::lock_guard<std::recursive_mutex> lock(Reg().mutex);
        bool exclusive = flags & DISCL_EXCLUSIVE, nonexclusive = flags & DISCL_NONEXCLUSIVE;
        bool foreground = flags & DISCL_FOREGROUND, background = flags & DISCL_BACKGROUND;
        // Bits outside the low five are rejected, and so is any pair given both or neither way.
        // For example, EXCLUSIVE|NONEXCLUSIVE makes exclusive == nonexclusive. The flag check
        // comes before the acquired check, so bad flags report DIERR_INVALIDPARAM even on an
        // acquired device.
        if (flags & ~DWORD(0x1F) || exclusive == nonexclusive || foreground == background)
            return DIERR_INVALIDPARAM;
        if (acquired_) return DIERR_ACQUIRED;
        // Exclusive access in the background would take the device from every
        // other program: not offered for the system keyboard and mouse.
        if (exclusive && background) return DIERR_UNSUPPORTED;
        // A foreground device needs a known top-level window, because Acquire and Takes compare
        // its top-level window with the foreground window. A background device accepts a null
        // window.
        if (foreground) {
            auto w = win32::Lookup(hwnd);
            if (!w || (w->style & WS_CHILD)) return E_HANDLE;
        } else if (hwnd && !IsWindow(hwnd)) {
            return E_HANDLE;
        }
        hwnd_ = hwnd;
        flags_ = flags;
        return DI_OK;
    }

    HRESULT SetProperty(REFGUID prop, LPCDIPROPHEADER h) override {
        std::lock_guard<std::recursive_mutex> lock(Reg().mutex);
        if (!h || h->dwHeaderSize != sizeof(DIPROPHEADER)) return DIERR_INVALIDPARAM;
        if (prop == DIPROP_BUFFERSIZE) {
            if (h->dwSize != sizeof(DIPROPDWORD) || h->dwHow != DIPH_DEVICE || h->dwObj != 0)
                return DIERR_INVALIDPARAM;
            if (acquired_) return DIERR_ACQUIRED;
            DWORD want = reinterpret_cast<const DIPROPDWORD*>(h)->dwData;
            // Requests above 4096 are clamped and reported as DI_PROPNOEFFECT; for example, 10000
            // stores 4096. A size of 0 turns buffering off, so Push drops every event and
            // GetDeviceData returns DIERR_NOTBUFFERED.
            bufferSize_ = std::min(want, kMaxBufferSize);
            while (buffer_.size() > bufferSize_)
                buffer_.pop_back();
            return bufferSize_ == want ? DI_OK : DI_PROPNOEFFECT;
        }
        if (prop == DIPROP_AXISMODE) {
            if (h->dwSize != sizeof(DIPROPDWORD) || h->dwHow != DIPH_DEVICE || h->dwObj != 0)
                return DIERR_INVALIDPARAM;
            if (kind_ != Kind::Mouse) return DIERR_UNSUPPORTED;
            if (acquired_) return DIERR_ACQUIRED;
            // The system mouse reports motion; absolute positions are not kept.
            return reinterpret_cast<const DIPROPDWORD*>(h)->dwData == DIPROPAXISMODE_REL ? DI_OK
                                                                                         : DIERR_UNSUPPORTED;
        }
        return DIERR_UNSUPPORTED;
    }

    HRESULT GetProperty(REFGUID prop, LPDIPROPHEADER h) override {
        std::lock_guard<std::recursive_mutex> lock(Reg().mutex);
        // Both properties are DWORD properties of the whole device, so the header is checked in
        // full before the property is chosen.
        if (!h || h->dwHeaderSize != sizeof(DIPROPHEADER) || h->dwSize != sizeof(DIPROPDWORD) ||
            h->dwHow != DIPH_DEVICE || h->dwObj != 0)
            return DIERR_INVALIDPARAM;
        if (prop == DIPROP_BUFFERSIZE) {
            reinterpret_cast<DIPROPDWORD*>(h)->dwData = bufferSize_;
            return DI_OK;
        }
        if (prop == DIPROP_AXISMODE && kind_ == Kind::Mouse) {
            reinterpret_cast<DIPROPDWORD*>(h)->dwData = DIPROPAXISMODE_REL;
            return DI_OK;
        }
        return DIERR_UNSUPPORTED;
    }

    HRESULT Acquire() override {
        std::lock_guard<std::recursive_mutex> lock(Reg().mutex);
        // Order matters: a device with no data format fails first. An acquired device returns
        // DI_NOEFFECT without checking the foreground window again.
        if (!dataSize_) return DIERR_INVALIDPARAM;
        if (acquired_) return DI_NOEFFECT;
        if ((flags_ & DISCL_FOREGROUND)) {
            HWND top = TopLevelOf(hwnd_);
            if (!top) return DIERR_NOTINITIALIZED; // the window went away
            if (GetForegroundWindow() != top) return DIERR_OTHERAPPHASPRIO;
        }
        // Only an exclusive request looks for a rival: another acquired exclusive device of the
        // same kind. Nonexclusive devices never block, and are never blocked.
        if (flags_ & DISCL_EXCLUSIVE)
            for (Device* d : Reg().devices)
                if (d != this && d->kind_ == kind_ && d->acquired_ && (d->flags_ & DISCL_EXCLUSIVE))
                    return DIERR_OTHERAPPHASPRIO;
        acquired_ = true;
        lostPending_ = false;
        // Acquisition starts from released keys and buttons, no motion and an empty buffer. A key
        // already held reads as up until its next change.
        ClearState();
        return DI_OK;
    }

    HRESULT Unacquire() override {
        std::lock_guard<std::recursive_mutex> lock(Reg().mutex);
        // Cleared even on an unacquired device, so an explicit Unacquire discards a pending
        // DIERR_INPUTLOST.
        lostPending_ = false;
        if (!acquired_) return DI_NOEFFECT;
        acquired_ = false;
        ClearState();
        return DI_OK;
    }

    HRESULT GetDeviceState(DWORD cbData, LPVOID data) override {
        std::lock_guard<std::recursive_mutex> lock(Reg().mutex);
        // cbData must equal the size given to SetDataFormat exactly.
        if (!data || !dataSize_ || cbData != dataSize_) return DIERR_INVALIDPARAM;
        if (HRESULT hr = CheckAcquired(); FAILED(hr)) return hr;
        if (kind_ == Kind::Keyboard) {
            std::memcpy(data, keys_, 256);
        } else {
            DIMOUSESTATE2 s{};
            s.lX = dx_;
            s.lY = dy_;
            s.lZ = dz_;
            std::memcpy(s.rgbButtons, buttons_, sizeof s.rgbButtons);
            // DIMOUSESTATE is the leading part of DIMOUSESTATE2, so copying cbData bytes hands a
            // 16-byte format its first four buttons.
            std::memcpy(data, &s, cbData);
            // Motion accumulates between reads: each read reports the movement since the last read
            // or since Acquire, then starts again from zero.
            dx_ = dy_ = dz_ = 0;
        }
        return DI_OK;
    }

    HRESULT GetDeviceData(DWORD cbObjectData, LPDIDEVICEOBJECTDATA rgdod, LPDWORD inOut,
                          DWORD flags) override {
        std::lock_guard<std::recursive_mutex> lock(Reg().mutex);
        // The current layout, the 32-bit one (a 4-byte application value) and
        // the older one without it.
        if (!inOut ||
            (cbObjectData != sizeof(DIDEVICEOBJECTDATA) && cbObjectData != 20 && cbObjectData != 16) ||
            (flags & ~DWORD(DIGDD_PEEK)))
            return DIERR_INVALIDPARAM;
        if (!dataSize_) return DIERR_INVALIDPARAM;
        if (bufferSize_ == 0) return DIERR_NOTBUFFERED;
        if (HRESULT hr = CheckAcquired(); FAILED(hr)) return hr;
        // The caller's *inOut bounds the count. With rgdod null, nothing is copied but up to n
        // events are still removed (unless peeking), which empties the buffer when *inOut is
        // large.
        DWORD n = std::min<DWORD>(*inOut, static_cast<DWORD>(buffer_.size()));
        if (rgdod) {
            auto* out = reinterpret_cast<BYTE*>(rgdod);
            for (DWORD i = 0; i < n; ++i)
                std::memcpy(out + size_t(i) * cbObjectData, &buffer_[i],
                            std::min<size_t>(cbObjectData, sizeof(DIDEVICEOBJECTDATA)));
        }
        *inOut = n;
        // Read before clearing, so a non-peek read reports DI_BUFFEROVERFLOW once. A peek reports
        // it without clearing it.
        bool overflow = overflow_;
        if (!(flags & DIGDD_PEEK)) {
            buffer_.erase(buffer_.begin(), buffer_.begin() + n);
            overflow_ = false;
        }
        return overflow ? DI_BUFFEROVERFLOW : DI_OK;
    }

    HRESULT Poll() override {
        std::lock_guard<std::recursive_mutex> lock(Reg().mutex);
        // Besides a successful DI_NOEFFECT, this can report a pending loss once, through
        // CheckAcquired.
        if (HRESULT hr = CheckAcquired(); FAILED(hr)) return hr;
        return DI_NOEFFECT; // the system devices report on their own
    }

    // Feed side (registry lock held).
    bool Takes(HWND top) {
        // Checking first drops a foreground device whose window lost the foreground without a
        // focus event, before it takes this event.
        CheckForeground();
        if (!acquired_) return false;
        // A background device takes events arriving at any window.
        return !(flags_ & DISCL_FOREGROUND) || TopLevelOf(hwnd_) == top;
    }
    void Lose() {
        if (!acquired_) return;
        acquired_ = false;
        // The next CheckAcquired reports DIERR_INPUTLOST once, then DIERR_NOTACQUIRED.
        lostPending_ = true;
        ClearState();
    }
    void Push(DWORD ofs, DWORD value, DWORD timeMs) {
        if (bufferSize_ == 0) return;
        if (buffer_.size() >= bufferSize_) {
            // A full buffer keeps its oldest events and drops the new one.
            overflow_ = true;
            return;
        }
        // Fields in order: offset, data, time stamp, global sequence number, application value 0.
        buffer_.push_back(DIDEVICEOBJECTDATA{ofs, value, timeMs, ++Reg().sequence, 0});
    }

    // These state fields are public so the Deliver functions can update them under the registry
    // lock. keys_ and buttons_ hold 0x80 for down and 0 for up.
    Kind kind_;
    HWND hwnd_ = nullptr;
    // The default lets Acquire succeed with no SetCooperativeLevel call and a null window.
    DWORD flags_ = DISCL_NONEXCLUSIVE | DISCL_BACKGROUND;
    BYTE keys_[256] = {};
    BYTE buttons_[8] = {};
    LONG dx_ = 0, dy_ = 0, dz_ = 0;

  private:
    // A foreground device whose window is no longer the foreground window has
    // lost the device, even when no focus event said so (windows without a
    // window system).
    void CheckForeground() {
        if (acquired_ && (flags_ & DISCL_FOREGROUND) && GetForegroundWindow() != TopLevelOf(hwnd_)) Lose();
    }
    HRESULT CheckAcquired() {
        CheckForeground();
        if (acquired_) return DI_OK;
        if (lostPending_) {
            lostPending_ = false;
            // Reported once: the flag is cleared here, so the next call returns DIERR_NOTACQUIRED.
            return DIERR_INPUTLOST;
        }
        return DIERR_NOTACQUIRED;
    }
    // Called on Acquire, Unacquire and Lose, so an unacquired device holds no buffered events and
    // no held keys.
    void ClearState() {
        buffer_.clear();
        overflow_ = false;
        std::memset(keys_, 0, sizeof keys_);
        std::memset(buttons_, 0, sizeof buttons_);
        dx_ = dy_ = dz_ = 0;
    }

    std::atomic<ULONG> refs_{1};
    DWORD dataSize_ = 0;
    DWORD bufferSize_ = 0;
    std::deque<DIDEVICEOBJECTDATA> buffer_;
    bool overflow_ = false;
    bool acquired_ = false;
    bool lostPending_ = false;
};

class DirectInput final : public IDirectInput8A {
  public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDirectInput8A) {
            AddRef();
            *ppv = this;
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        ULONG n = --refs_;
        if (n == 0) delete this;
        return n;
    }

    // Each call makes a separate device with its own state and registration. The feed is started
    // only after a device was made.
    HRESULT CreateDevice(REFGUID guid, LPDIRECTINPUTDEVICE8A* out, LPUNKNOWN outer) override {
        if (!out) return DIERR_INVALIDPARAM;
        *out = nullptr;
        if (outer) return DIERR_NOAGGREGATION;
        if (guid == GUID_SysKeyboard)
            *out = new Device(Kind::Keyboard);
        else if (guid == GUID_SysMouse)
            *out = new Device(Kind::Mouse);
        else
            return DIERR_DEVICENOTREG;
        EnsureFeed();
        return DI_OK;
    }

    HRESULT GetDeviceStatus(REFGUID guid) override {
        return guid == GUID_SysKeyboard || guid == GUID_SysMouse ? DI_OK : DIERR_DEVICENOTREG;
    }

  private:
    std::atomic<ULONG> refs_{1};
};

// Holds the registry lock for the whole loop, so fn runs under it, as the feed-side members
// require.
template <typename Fn> void ForEachTaker(HWND top, Kind kind, Fn fn) {
    std::lock_guard<std::recursive_mutex> lock(Reg().mutex);
    for (Device* d : Reg().devices)
        if (d->kind_ == kind && d->Takes(top)) fn(*d);
}

} // namespace

void DeliverKey(HWND top, BYTE dik, bool down, DWORD timeMs) {
    // DIK code 0 means the scancode has no DirectInput key.
    if (!dik) return;
    ForEachTaker(top, Kind::Keyboard, [&](Device& d) {
        BYTE value = down ? 0x80 : 0;
        // A second press without a release changes nothing, so it produces no buffered event.
        if (d.keys_[dik] == value) return; // no change of state
        d.keys_[dik] = value;
        d.Push(dik, value, timeMs);
    });
}

void DeliverMotion(HWND top, int dx, int dy, DWORD timeMs) {
    ForEachTaker(top, Kind::Mouse, [&](Device& d) {
        d.dx_ += dx;
        d.dy_ += dy;
        // Only the axes that moved are buffered, as separate events with consecutive sequence
        // numbers. A negative value keeps its two's-complement bits; for example, -3 becomes
        // 0xFFFFFFFD and reads back as a LONG of -3.
        if (dx) d.Push(DIMOFS_X, static_cast<DWORD>(dx), timeMs);
        if (dy) d.Push(DIMOFS_Y, static_cast<DWORD>(dy), timeMs);
    });
}

void DeliverWheel(HWND top, int dz, DWORD timeMs) {
    ForEachTaker(top, Kind::Mouse, [&](Device& d) {
        d.dz_ += dz;
        if (dz) d.Push(DIMOFS_Z, static_cast<DWORD>(dz), timeMs);
    });
}

void DeliverButton(HWND top, int button, bool down, DWORD timeMs) {
    // Eight buttons match the rgbButtons of DIMOUSESTATE2. Button n is buffered at offset
    // DIMOFS_BUTTON0 + n.
    if (button < 0 || button >= 8) return;
    ForEachTaker(top, Kind::Mouse, [&](Device& d) {
        BYTE value = down ? 0x80 : 0;
        if (d.buttons_[button] == value) return;
        d.buttons_[button] = value;
        d.Push(DIMOFS_BUTTON0 + button, value, timeMs);
    });
}

void DeliverFocusLost(HWND top) {
    std::lock_guard<std::recursive_mutex> lock(Reg().mutex);
    // Background devices of the window keep acquisition. Unacquired matches are left alone by
    // Lose.
    for (Device* d : Reg().devices)
        if (TopLevelOf(d->hwnd_) == top && (d->flags_ & DISCL_FOREGROUND)) d->Lose();
}

} // namespace dinput

HRESULT WINAPI DirectInput8Create(HINSTANCE hinst, DWORD version, REFIID riid, LPVOID* out, LPUNKNOWN outer) {
    if (!out) return DIERR_INVALIDPARAM;
    *out = nullptr;
    if (outer) return DIERR_NOAGGREGATION;
    if (!hinst) return DIERR_INVALIDPARAM;
    // Only version 0x0800 exactly is accepted. Lower and higher versions fail with different
    // errors.
    if (version < 0x0800) return DIERR_OLDDIRECTINPUTVERSION;
    if (version > 0x0800) return DIERR_BETADIRECTINPUTVERSION;
    if (riid != IID_IDirectInput8A) return DIERR_NOINTERFACE;
    *out = static_cast<IDirectInput8A*>(new dinput::DirectInput());
    return DI_OK;
}
