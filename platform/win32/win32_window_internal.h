// Window objects of the Win32 layer, shared by the window, message and SDL
// event files and by the SDL window-system back end. Internal to platform/.
#pragma once

#include <windows.h>

#include <SDL.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace win32 {

struct WindowClass {
    std::string name; // as registered
    UINT style = 0;
    WNDPROC proc = nullptr;
    int wndExtra = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    ATOM atom = 0;
};

struct Window {
    HWND handle = nullptr;
    HWND parent = nullptr; // WS_CHILD windows
    HWND owner = nullptr;  // top-level windows created with a parent handle
    std::shared_ptr<WindowClass> cls;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    // Window rectangle: screen coordinates for top-level windows, client
    // coordinates of the parent for child windows.
    RECT rect{};
    // Rectangle to go back to when a minimised or maximised window is restored.
    RECT normalRect{};
    std::string text;
    HMENU menu = nullptr; // top-level windows only
    LONG_PTR id = 0;      // child windows only
    LONG_PTR userData = 0;
    HINSTANCE instance = nullptr;
    std::vector<BYTE> extra;
    bool needsPaint = false;
    bool destroying = false;
    SDL_Window* sdl = nullptr;
    POINT minTrack{0, 0}; // from WM_GETMINMAXINFO
    // Client geometry last announced with WM_SIZE and WM_MOVE.
    int sentWidth = -1, sentHeight = -1;
    LONG sentX = 0x7fffffff, sentY = 0x7fffffff;
};

// Whether top-level windows are SDL windows: the window system's answer
// (GLIMMER_WSI=headless|sdl forces it, otherwise a reachable display decides;
// false as well when SDL's video subsystem cannot start).
bool UseSdl();

std::shared_ptr<Window> Lookup(HWND hwnd);
// Top-level window behind an SDL window id (null when none).
std::shared_ptr<Window> LookupSdl(Uint32 windowId);
std::vector<std::shared_ptr<Window>> AllWindows();
SDL_Window* SdlWindowOf(HWND hwnd);

// Frame thickness a style adds around the client area.
RECT FrameInsets(DWORD style, DWORD exStyle, bool hasMenu);
RECT ClientRectOf(const Window& w);    // 0,0-based
POINT ClientOriginOf(const Window& w); // screen coordinates
RECT ScreenRect();                     // the primary display

// Moves and sizes the SDL window (frame, resizability, minimum size) to match
// the Win32 window's client area.
void PushToSdl(Window& w);
// Sends WM_MOVE / WM_SIZE when the client origin or size (or the show state)
// differs from what was last announced: WM_MOVE first, as after a position
// change, or WM_SIZE first, as at creation.
void AnnounceGeometry(HWND hwnd, bool sizeFirst = false);
// Takes what the window system reports of the SDL window into the Win32
// window. Move: the client origin moved to (a, b). UserSize: the client size
// changed without the layer asking (a resize by the user, which Windows frames
// in WM_ENTERSIZEMOVE / WM_EXITSIZEMOVE). State: position, size,
// minimised/maximised and full-screen state, as they are now.
enum class SyncKind { Move, UserSize, State };
void SyncFromSdl(HWND hwnd, SyncKind kind, int a = 0, int b = 0);

// Activation as the window system reports it.
void OnFocusGained(HWND hwnd);
void OnFocusLost(HWND hwnd, bool toOwnWindow);
// Called with the window that stops being the active window, before its
// WM_ACTIVATE (DirectInput's foreground devices lose acquisition there).
void SetDeactivationObserver(void (*observer)(HWND));

// Message queue internals.
void PostInput(const MSG& msg); // posts, coalescing mouse moves as Windows does
void PurgeMessages(HWND hwnd);  // drops what is queued for a destroyed window
void MarkKeyState(UINT message, WPARAM vk);
DWORD MessageClock();
void WakeQueue();

// SDL events: translated into messages by the pump; observers (DirectInput)
// see every event first. The pump runs inside PeekMessageA/GetMessageA.
void PumpSdlEvents(bool wait, int timeoutMs);
int AddSdlEventObserver(std::function<void(const SDL_Event&)> observer);
void RemoveSdlEventObserver(int id);

// An icon image as RGBA bytes (SDL_PIXELFORMAT_RGBA32), top row first.
struct IconPixels {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> rgba;
};
// Decodes icon group `name` of the program's resources at cx x cy (the nearest
// image, scaled; 0 keeps its own size). False with the error set when it is
// missing or not a 24- or 32-bit icon.
bool LoadIconPixels(LPCSTR name, int cx, int cy, IconPixels* out);
// The pixels of an icon handle (null for stock icons, which have none here).
const IconPixels* IconPixelsOf(HICON icon);

// Key mapping of SDL scancodes: virtual key, PC set-1 scan code with the
// extended-key flag (as in key message lParams), and the DirectInput key code.
// All zero for keys Windows has no code for.
struct KeyCode {
    BYTE vk;
    BYTE scan;
    bool extended;
    BYTE dik;
};
KeyCode KeyFromScancode(SDL_Scancode sc);

} // namespace win32
