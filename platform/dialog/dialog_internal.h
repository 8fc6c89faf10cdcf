// Shared state of the dialog manager, its controls and its renderer.
// Internal to platform/.
#pragma once

#include <windows.h>

#include "avi_clip.h"
#include "dialog_font.h"

#include <memory>
#include <string>
#include <vector>

namespace dialog {

enum class ControlKind { PushButton, DefPushButton, GroupBox, Text, Bitmap, Combo, Animation, Other };

struct ComboItem {
    std::string text;
    LPARAM data = 0;
};

// What a control shows; kept beside its window object.
struct ControlState {
    ControlKind kind = ControlKind::Other;
    // Combo box.
    std::vector<ComboItem> items;
    int selected = -1;
    int dropHeight = 0;   // pixels: the template height of the box with its list
    bool dropped = false; // its list is open (as last drawn)
    int dropRequest = 0;  // CB_SHOWDROPDOWN for the next frame: 1 open, -1 close
    // Bitmap (RGBA, top row first) and the serial of its content.
    int imageWidth = 0, imageHeight = 0;
    std::vector<uint8_t> image;
    // Animation.
    std::shared_ptr<AviClip> clip;
    bool playing = false;
    int firstFrame = 0, lastFrame = 0;
    int repeat = 0;       // remaining repeats after the current pass; -1 endless
    double playStart = 0; // seconds (monotonic) when the current pass began
    int stillFrame = 0;   // frame shown while stopped
    uint64_t serial = 0;  // changes when the content to draw changes
};

std::shared_ptr<ControlState> ControlOf(HWND hwnd);
ControlKind KindOf(HWND hwnd);
// Registers Button, Static, ComboBox and SysAnimate32 (once).
void RegisterControlClasses();
// Seconds on the monotonic clock.
double Now();
// The frame an animation shows now (advancing and ending the play as time
// passes); -1 without a clip.
int CurrentAnimationFrame(HWND hwnd, ControlState& state);
// Seconds until the animation shows its next frame; negative when it is still.
double SecondsToNextFrame(const ControlState& state);

class Renderer;

struct DialogState {
    HWND hwnd = nullptr;
    DLGPROC proc = nullptr;
    bool modal = false;
    bool ended = false;
    INT_PTR result = 0;
    DialogFont font;
    int defaultId = IDOK;
    std::unique_ptr<Renderer> renderer;
};

std::shared_ptr<DialogState> DialogOf(HWND hwnd);
// The dialog a control belongs to (the control's parent, when a dialog).
HWND DialogOfControl(HWND hwnd);
// Children of a dialog in creation (template) order.
std::vector<HWND> ChildrenOf(HWND dlg);
// Label text without accelerator marks, and the accelerator character (0: none).
std::string StripAccelerator(const std::string& text, char* accelerator, size_t* underlineAt);

// A control was clicked or chosen in the drawn dialog: focus it and run what
// Windows' controls do (button: WM_COMMAND BN_CLICKED; combo: select, then
// WM_COMMAND CBN_SELCHANGE when the selection changed).
void ClickButton(HWND button);
void ChooseComboItem(HWND combo, int index);
// Keyboard focus within a dialog, drawn as a focus rectangle.
void FocusControl(HWND control);

// Draws a dialog in its SDL window with Dear ImGui and turns clicks into the
// controls' actions. Exists only when windows are SDL windows.
class Renderer {
  public:
    static std::unique_ptr<Renderer> Create(HWND dlg);
    ~Renderer();
    // Draws one frame when something changed or an animation frame is due.
    void Update();
    // Milliseconds the modal loop may wait for input before Update is due again.
    int WaitMilliseconds();
    void Invalidate() { dirty_ = 2; }

  private:
    Renderer() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int dirty_ = 2;
};

} // namespace dialog
