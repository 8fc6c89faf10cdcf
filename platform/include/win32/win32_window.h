// Windows, window classes, menus, cursors and the message queue.
//
// On Linux a top-level window is an SDL2 window when a display is reachable
// (GLIMMER_WSI=sdl|headless forces the choice) and a plain object otherwise;
// either way it keeps Windows' rectangles, styles and messages. The queue is one
// per process: windows are created and used on the thread that runs the message
// loop, PostMessageA may be called from any thread.
#pragma once

#include "win32_types.h" // RECT, POINT

// SIZE uses the same 32-bit LONG fields as RECT and POINT.
typedef struct tagSIZE {
    LONG cx;
    LONG cy;
} SIZE, *PSIZE, *LPSIZE;

// CALLBACK expands to nothing, so a window procedure is an ordinary function pointer with the
// default calling convention.
typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);

// The queue stamps time with MessageClock (milliseconds since start); PostMessageA leaves pt at
// {0, 0}.
typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG, *PMSG, *LPMSG;

typedef struct tagWNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
} WNDCLASSA, *PWNDCLASSA, *LPWNDCLASSA;
typedef WNDCLASSA WNDCLASS;

// Fields come in the Windows order, with cy and cx ahead of y and x, so a designated or positional
// initialiser must follow this order, not the CreateWindowExA argument order.
typedef struct tagCREATESTRUCTA {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
} CREATESTRUCTA, *LPCREATESTRUCTA;

typedef struct tagMINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
} MINMAXINFO, *PMINMAXINFO, *LPMINMAXINFO;

// The cast through DWORD zero-extends, so MAKELPARAM(10, -5) is 0xFFFB000A as a positive 64-bit
// LPARAM; readers must use GET_X_LPARAM/GET_Y_LPARAM to get signed coordinates back.
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
// The short cast restores the sign: a low word of 0xFFFB reads as -5, where LOWORD alone would
// give 65531.
#define GET_X_LPARAM(lp) ((int)(short)LOWORD(lp))
#define GET_Y_LPARAM(lp) ((int)(short)HIWORD(lp))
// The high word is read as signed, so 0xFF88 gives -120, one WHEEL_DELTA step in the negative
// direction; deltas may be smaller than one step, so callers should accumulate rather than divide.
#define GET_WHEEL_DELTA_WPARAM(wp) ((short)HIWORD(wp))
#define WHEEL_DELTA 120

// Window messages.
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_ACTIVATEAPP 0x001C
#define WM_SETCURSOR 0x0020
#define WM_GETMINMAXINFO 0x0024
#define WM_WINDOWPOSCHANGING 0x0046
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_CONTEXTMENU 0x007B
#define WM_STYLECHANGING 0x007C
#define WM_STYLECHANGED 0x007D
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCHITTEST 0x0084
#define WM_NCACTIVATE 0x0086
// Filters in PeekMessageA and GetMessageA are inclusive ranges, so WM_KEYFIRST..WM_KEYLAST also
// takes WM_CHAR and WM_SYSCHAR, which lie between the key codes.
#define WM_KEYFIRST 0x0100
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_KEYLAST 0x0109
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
// WM_MOUSEFIRST..WM_MOUSELAST as a filter range takes every button, move and wheel message.
#define WM_MOUSEFIRST 0x0200
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MBUTTONDBLCLK 0x0209
#define WM_MOUSEWHEEL 0x020A
#define WM_MOUSELAST 0x020E
#define WM_ENTERMENULOOP 0x0211
#define WM_EXITMENULOOP 0x0212
#define WM_POWERBROADCAST 0x0218
#define WM_ENTERSIZEMOVE 0x0231
#define WM_EXITSIZEMOVE 0x0232
// The queue passes any message number through unchanged, so private messages from WM_USER or
// WM_APP upward reach the window procedure as posted.
#define WM_USER 0x0400
#define WM_APP 0x8000

// WM_SIZE wParam.
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2

// WM_ACTIVATE wParam (low word).
#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2

// WM_NCHITTEST results.
#define HTERROR (-2)
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1
#define HTCAPTION 2

// WM_SYSCOMMAND wParam.
#define SC_SIZE 0xF000
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_NEXTWINDOW 0xF040
#define SC_PREVWINDOW 0xF050
// DefWindowProcA masks the low four bits of wParam, turns SC_CLOSE into a WM_CLOSE sent to the
// window and SC_MINIMIZE, SC_MAXIMIZE and SC_RESTORE into ShowWindow calls; every other command it
// ignores.
#define SC_CLOSE 0xF060
#define SC_KEYMENU 0xF100
#define SC_RESTORE 0xF120
#define SC_TASKLIST 0xF130
#define SC_SCREENSAVE 0xF140
#define SC_MONITORPOWER 0xF170

// WM_POWERBROADCAST wParam.
#define PBT_APMQUERYSUSPEND 0x0000
#define PBT_APMRESUMESUSPEND 0x0007

// Mouse message wParam flags.
#define MK_LBUTTON 0x0001
// Mouse messages carry these bits in wParam; taking such a message from the queue copies them into
// the key state of VK_LBUTTON, VK_RBUTTON and VK_MBUTTON.
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010

// Window styles.
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
// WS_MINIMIZEBOX shares its bit with WS_GROUP and WS_MAXIMIZEBOX with WS_TABSTOP, so a style value
// alone cannot tell the two meanings apart.
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_OVERLAPPEDWINDOW                                                                                  \
    (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)

#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_TOOLWINDOW 0x00000080L
#define WS_EX_WINDOWEDGE 0x00000100L
#define WS_EX_CLIENTEDGE 0x00000200L
#define WS_EX_APPWINDOW 0x00040000L

// Class styles.
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020

// The most negative int marks a coordinate or size to be chosen by the window layer rather than
// taken as given.
#define CW_USEDEFAULT ((int)0x80000000)

// GetWindowLong / SetWindowLong indices.
#define GWL_WNDPROC (-4)
#define GWL_HINSTANCE (-6)
#define GWL_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_USERDATA (-21)
// The Ptr indices equal the plain ones; only GetWindowLongPtrA and SetWindowLongPtrA carry a
// 64-bit LONG_PTR, while the plain forms return a 32-bit LONG, which cannot hold a pointer on a
// 64-bit build.
#define GWLP_WNDPROC GWL_WNDPROC
#define GWLP_HINSTANCE GWL_HINSTANCE
#define GWLP_ID GWL_ID
#define GWLP_USERDATA GWL_USERDATA

// ShowWindow commands.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
// main passes this value (10) to WinMain as the initial show command.
#define SW_SHOWDEFAULT 10

// SetWindowPos.
#define HWND_TOP ((HWND)0)
// These are small integers cast to HWND and are compared by value, never looked up as windows.
#define HWND_BOTTOM ((HWND)(LONG_PTR)1)
#define HWND_TOPMOST ((HWND)(LONG_PTR)-1)
#define HWND_NOTOPMOST ((HWND)(LONG_PTR)-2)
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define SWP_NOOWNERZORDER 0x0200

// PeekMessage.
#define PM_NOREMOVE 0x0000
// The queue tests only this bit: without it a peek leaves the message in place; PM_NOYIELD changes
// nothing there.
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

// Menus.
#define MF_BYCOMMAND 0x00000000L
#define MF_BYPOSITION 0x00000400L
// MF_BYCOMMAND, MF_STRING, MF_ENABLED and MF_UNCHECKED are zero, so they are the defaults and
// cannot be detected with a bit test; check for the absence of MF_BYPOSITION, MF_GRAYED or
// MF_CHECKED instead.
#define MF_STRING 0x00000000L
#define MF_ENABLED 0x00000000L
#define MF_UNCHECKED 0x00000000L
#define MF_GRAYED 0x00000001L
#define MF_DISABLED 0x00000002L
#define MF_CHECKED 0x00000008L
#define MF_POPUP 0x00000010L
#define MF_SEPARATOR 0x00000800L

// Stock cursors and icons (integer resource names).
#define GLIMMER_INTRESOURCE(id) ((LPCSTR)(ULONG_PTR)(WORD)(id))
// Stock names are integers cast to pointers below 65536, so IS_INTRESOURCE holds for them;
// IDC_ARROW and IDI_APPLICATION share 32512 and are told apart only by whether LoadCursorA or
// LoadIconA receives them.
#define IDC_ARROW GLIMMER_INTRESOURCE(32512)
#define IDC_IBEAM GLIMMER_INTRESOURCE(32513)
#define IDC_WAIT GLIMMER_INTRESOURCE(32514)
#define IDC_CROSS GLIMMER_INTRESOURCE(32515)
#define IDC_SIZEALL GLIMMER_INTRESOURCE(32646)
#define IDC_NO GLIMMER_INTRESOURCE(32648)
#define IDC_HAND GLIMMER_INTRESOURCE(32649)
#define IDI_APPLICATION GLIMMER_INTRESOURCE(32512)
#define IDI_HAND GLIMMER_INTRESOURCE(32513)
#define IDI_QUESTION GLIMMER_INTRESOURCE(32514)
#define IDI_EXCLAMATION GLIMMER_INTRESOURCE(32515)
#define IDI_ASTERISK GLIMMER_INTRESOURCE(32516)
#define IDI_WINLOGO GLIMMER_INTRESOURCE(32517)

// LoadImageA.
#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2
#define LR_DEFAULTCOLOR 0x00000000
#define LR_DEFAULTSIZE 0x00000040
// Each LR_ flag is a separate bit and may be combined with the others.
#define LR_SHARED 0x00008000

// GetSystemMetrics.
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CYMENU 15
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_CXMIN 28
#define SM_CYMIN 29
#define SM_CXFRAME 32
#define SM_CYFRAME 33
#define SM_CXMINTRACK 34
#define SM_CYMINTRACK 35
#define SM_CXSMICON 49
#define SM_CYSMICON 50
#define SM_XVIRTUALSCREEN 76
#define SM_YVIRTUALSCREEN 77
#define SM_CXVIRTUALSCREEN 78
#define SM_CYVIRTUALSCREEN 79
#define SM_CMONITORS 80
#define SM_CXPADDEDBORDER 92
// The fixed and size frame metrics are the same indices as the dialog and thick frame ones, so
// both names return the same value.
#define SM_CXFIXEDFRAME SM_CXDLGFRAME
#define SM_CYFIXEDFRAME SM_CYDLGFRAME
#define SM_CXSIZEFRAME SM_CXFRAME
#define SM_CYSIZEFRAME SM_CYFRAME

// Virtual-key codes.
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_MBUTTON 0x04
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_SNAPSHOT 0x2C
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_LWIN 0x5B
#define VK_RWIN 0x5C
#define VK_APPS 0x5D
// The ten number-pad keys are consecutive from 0x60, so TranslateMessage maps them by offset:
// VK_NUMPAD0 + 7 gives '7', whatever the Shift state.
#define VK_NUMPAD0 0x60
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
// Function keys are consecutive, so F5 is VK_F1 + 4; the codes for letters and digits have no
// names because they equal the ASCII capitals and digits.
#define VK_F1 0x70
#define VK_F12 0x7B
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91
// The key state is filled only from the wParam of key messages, so the left and right codes read
// as down only when a key message carries that exact code; pressing a Shift key that is reported
// as VK_SHIFT leaves VK_LSHIFT up.
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3
#define VK_LMENU 0xA4
#define VK_RMENU 0xA5
// TranslateMessage maps each punctuation code to a fixed pair of characters, plain and with Shift:
// VK_OEM_1 gives ';' or ':' and VK_OEM_PLUS '=' or '+'.
#define VK_OEM_1 0xBA
#define VK_OEM_PLUS 0xBB
#define VK_OEM_COMMA 0xBC
#define VK_OEM_MINUS 0xBD
#define VK_OEM_PERIOD 0xBE
#define VK_OEM_2 0xBF
#define VK_OEM_3 0xC0
#define VK_OEM_4 0xDB
#define VK_OEM_5 0xDC
#define VK_OEM_6 0xDD
#define VK_OEM_7 0xDE

// Error codes of the window layer (GetLastError).
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_INVALID_MENU_HANDLE 1401L
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_CLASS_DOES_NOT_EXIST 1411L
#define ERROR_INVALID_DATA 13L
// The same tokens are defined in the resource header, and an identical redefinition is allowed, so
// both headers may be included together.
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L

// Window classes. Names compare case-insensitively; the atom is returned.
ATOM RegisterClassA(const WNDCLASSA* lpWndClass);
// RegisterClassA returns 0 on failure; the ERROR_CLASS_* codes above are the GetLastError values
// of the class functions.
BOOL UnregisterClassA(LPCSTR lpClassName, HINSTANCE hInstance);
#define RegisterClass RegisterClassA
#define UnregisterClass UnregisterClassA

// Windows. A top-level window's rectangle includes the frame its style asks for
// (the metrics of GetSystemMetrics); its client area is what is drawn into.
HWND CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X, int Y,
                     int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                     LPVOID lpParam);
// CreateWindowA is CreateWindowExA with an extended style of 0.
#define CreateWindowA(cls, name, style, x, y, w, h, parent, menu, inst, param)                               \
    CreateWindowExA(0, cls, name, style, x, y, w, h, parent, menu, inst, param)
BOOL DestroyWindow(HWND hWnd);
BOOL IsWindow(HWND hWnd);
BOOL IsWindowVisible(HWND hWnd);
BOOL IsIconic(HWND hWnd);
BOOL IsZoomed(HWND hWnd);
BOOL ShowWindow(HWND hWnd, int nCmdShow);
BOOL UpdateWindow(HWND hWnd);
// Marking an area invalid does not post anything: the queue hands out a WM_PAINT for the window
// only once no posted message or WM_QUIT is waiting.
BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase);
// The queue never removes WM_PAINT itself, so a WM_PAINT handler must validate the window
// (DefWindowProcA calls this with NULL), or every read of the queue returns the same paint message
// again.
BOOL ValidateRect(HWND hWnd, const RECT* lpRect);
BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags);
BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint);
BOOL GetWindowRect(HWND hWnd, LPRECT lpRect);
BOOL GetClientRect(HWND hWnd, LPRECT lpRect);
BOOL ClientToScreen(HWND hWnd, LPPOINT lpPoint);
BOOL ScreenToClient(HWND hWnd, LPPOINT lpPoint);
// The rectangle grows by the frame the style asks for, plus a menu bar's height when bMenu is set;
// it goes from a wanted client size to the size to pass to CreateWindowExA.
BOOL AdjustWindowRect(LPRECT lpRect, DWORD dwStyle, BOOL bMenu);
BOOL AdjustWindowRectEx(LPRECT lpRect, DWORD dwStyle, BOOL bMenu, DWORD dwExStyle);
// The plain form returns a 32-bit LONG; use the Ptr form for GWLP_WNDPROC and GWLP_USERDATA on a
// 64-bit build.
LONG GetWindowLongA(HWND hWnd, int nIndex);
LONG SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong);
LONG_PTR GetWindowLongPtrA(HWND hWnd, int nIndex);
LONG_PTR SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
BOOL SetWindowTextA(HWND hWnd, LPCSTR lpString);
// DefWindowProcA answers WM_GETTEXT through this call, with wParam as nMaxCount and lParam as the
// buffer.
int GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount);
HWND GetParent(HWND hWnd);
HWND GetDlgItem(HWND hDlg, int nIDDlgItem);
BOOL EnableWindow(HWND hWnd, BOOL bEnable);
BOOL IsWindowEnabled(HWND hWnd);
// The desktop: a window object covering the primary display.
HWND GetDesktopWindow();
#define GetWindowLong GetWindowLongA
#define SetWindowLong SetWindowLongA
#define GetWindowLongPtr GetWindowLongPtrA
#define SetWindowLongPtr SetWindowLongPtrA
#define SetWindowText SetWindowTextA
#define GetWindowText GetWindowTextA

// Activation and keyboard focus.
HWND SetActiveWindow(HWND hWnd);
HWND GetActiveWindow();
BOOL SetForegroundWindow(HWND hWnd);
HWND GetForegroundWindow();
// DefWindowProcA calls this for a WM_ACTIVATE that activates a window which is not minimised.
HWND SetFocus(HWND hWnd);
HWND GetFocus();
// Key state as of the last key message taken from the queue (high bit: down).
SHORT GetKeyState(int nVirtKey);

// The message queue.
LRESULT DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// A NULL procedure gives 0 and calls nothing.
LRESULT CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// A NULL hwnd posts a thread message that DispatchMessageA skips; a window handle is checked with
// IsWindow first; the message goes to the back of the queue and the loop thread is woken.
BOOL PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// The procedure is called directly on the caller's thread, with no queueing, even when that is not
// the thread running the loop.
LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
BOOL PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
// Returns -1 for a NULL message pointer or an invalid window filter, FALSE after filling in
// WM_QUIT, and TRUE for every other message; it blocks until one passes the filter.
BOOL GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
// Returns once a message is available and leaves it in the queue, so a pending WM_PAINT makes it
// return at once.
BOOL WaitMessage();
// A character is put at the front of the queue, so the next read returns it before any input that
// arrived later.
BOOL TranslateMessage(const MSG* lpMsg);
LRESULT DispatchMessageA(const MSG* lpMsg);
// Quitting sets a flag rather than queueing a message: WM_QUIT is returned only after every
// matching posted message is gone, and a second call before then just replaces the exit code.
void PostQuitMessage(int nExitCode);
// The time of the last posted message a peek or get found, including a peek without PM_REMOVE;
// WM_QUIT and WM_PAINT leave it unchanged.
DWORD GetMessageTime();
#define DefWindowProc DefWindowProcA
#define CallWindowProc CallWindowProcA
#define PostMessage PostMessageA
#define SendMessage SendMessageA
#define PeekMessage PeekMessageA
#define GetMessage GetMessageA
#define DispatchMessage DispatchMessageA

// Menus. A menu is kept with its items and check marks; the window shows none
// of it, but a window with a menu has a menu bar's height in its frame.
HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL AppendMenuA(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem);
BOOL DestroyMenu(HMENU hMenu);
HMENU GetMenu(HWND hWnd);
BOOL SetMenu(HWND hWnd, HMENU hMenu);
DWORD CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck);
BOOL EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable);
UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags);
#define AppendMenu AppendMenuA

// Icons and cursors. The stock cursors are the window system's own; stock
// icons have no image. Icons of the program's resources (any module handle
// names the executable) are 24- or 32-bit icon groups; a window whose class has
// one shows it as its window icon.
HICON LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName);
HCURSOR LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName);
HANDLE LoadImageA(HINSTANCE hInst, LPCSTR name, UINT type, int cx, int cy, UINT fuLoad);
BOOL DestroyIcon(HICON hIcon);
// DefWindowProcA calls this with the class cursor when WM_SETCURSOR reports the client area.
HCURSOR SetCursor(HCURSOR hCursor);
HCURSOR GetCursor();
// Display counter: the cursor is shown while the count is at least 0.
int ShowCursor(BOOL bShow);
BOOL GetCursorPos(LPPOINT lpPoint);
BOOL SetCursorPos(int X, int Y);
// Confines the cursor to a screen rectangle (NULL frees it).
BOOL ClipCursor(const RECT* lpRect);
BOOL GetClipCursor(LPRECT lpRect);
#define LoadIcon LoadIconA
#define LoadCursor LoadCursorA
#define LoadImage LoadImageA

// Indices are the SM_* values above; the frame sizes it returns are those AdjustWindowRect adds.
int GetSystemMetrics(int nIndex);
