// Drawing a dialog with Dear ImGui in the dialog's SDL window (OpenGL back
// end), laid out from its controls' window rectangles. Clicks on buttons and
// choices in combo boxes become the controls' own actions after the frame.
#include "dialog_internal.h"

#include "win32/win32_window_internal.h"

#include "wsi/wsi_backends.h"

#include <epoxy/gl.h>

#include "backends/imgui_impl_opengl3.h"
#include "backends/imgui_impl_sdl.h"
#include "imgui.h"
#include "imgui_freetype.h"
#include "imgui_internal.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace dialog {
namespace {

// Packs an opaque colour; the alpha is fixed at 255, so nothing drawn with these constants blends
// with what lies beneath.
ImU32 Rgb(int r, int g, int b) {
    return IM_COL32(r, g, b, 255);
}

// kFace is used for the ImGui window background, the GL clear colour and the patch behind group
// box labels, so all three match.
const ImU32 kFace = Rgb(240, 240, 240);
const ImU32 kText = Rgb(0, 0, 0);
const ImU32 kGrayText = Rgb(109, 109, 109);
const ImU32 kGroupLine = Rgb(200, 200, 200);
const ImU32 kFocus = Rgb(60, 60, 60);
const ImU32 kDefault = Rgb(0, 120, 215);

// One cached GL texture per control. A name of 0 means no texture has been generated yet. source
// and frame record what was last uploaded. The -2 start differs from every frame TextureFor is
// passed, so the first call always uploads.
struct Texture {
    GLuint name = 0;
    const void* source = nullptr;
    int frame = -2;
};

// The SDL window id an event belongs to (0 for events of no window).
Uint32 EventWindow(const SDL_Event& e) {
    switch (e.type) {
    case SDL_WINDOWEVENT:
        return e.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return e.key.windowID;
    case SDL_TEXTINPUT:
        return e.text.windowID;
    case SDL_MOUSEMOTION:
        return e.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return e.button.windowID;
    case SDL_MOUSEWHEEL:
        return e.wheel.windowID;
    default:
        return 0;
    }
}

} // namespace

// Per-dialog drawing state. It holds its own GL context and ImGui context, so drawing this dialog
// does not disturb whatever context the caller has current.
struct Renderer::Impl {
    HWND dlg = nullptr;
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    ImGuiContext* imgui = nullptr;
    // Token from AddSdlEventObserver; the destructor passes it back to remove the observer.
    int observer = 0;
    // The event observer sets this to 3 on every event for this window, and Update subtracts one
    // per frame drawn, so the three frames after an event are drawn.
    int input = 0; // frames still to draw after input
    // Keyed by control; each texture is deleted in the destructor with the dialog's context
    // current.
    std::map<HWND, Texture> textures;
    // Last animation frame drawn per control. Update compares it with the current frame to decide
    // whether a new frame is due.
    std::map<HWND, int> shownFrames;
    // Filled by DrawCombo and DrawButton during Draw. Update takes the queued actions and runs
    // them only after the frame is finished.
    std::vector<std::function<void()>> actions;
    // Set from the dialog font's line height in Create. Draw uses it to derive the frame height
    // and padding.
    int fontPixels = 13;

    // Makes the dialog's context current; remembers what was current.
    SDL_Window* prevWindow = nullptr;
    SDL_GLContext prevContext = nullptr;
    // Only the GL state is saved. The ImGui context is switched without saving, so callers save
    // and restore it themselves, as Update and the destructor do.
    void Enter() {
        prevWindow = SDL_GL_GetCurrentWindow();
        prevContext = SDL_GL_GetCurrentContext();
        SDL_GL_MakeCurrent(window, gl);
        ImGui::SetCurrentContext(imgui);
    }
    // Restores the saved context unless it was the dialog's own, which then stays current. If
    // nothing was current before Enter, the dialog's context is released by making no context
    // current.
    void Leave() {
        if (prevContext && prevContext != gl)
            SDL_GL_MakeCurrent(prevWindow, prevContext);
        else if (!prevContext)
            SDL_GL_MakeCurrent(window, nullptr);
    }

    // Reuses the control's texture and re-uploads pixels only when the source pointer or frame
    // differs. Example: an animation drawn at frame 4 twice uploads once; at frame 5 it uploads
    // again. A bitmap always passes frame 0, so it re-uploads only if its pixel buffer moves. rgba
    // must hold width*height*4 bytes.
    GLuint TextureFor(HWND h, const void* source, int frame, int width, int height, const uint8_t* rgba) {
        Texture& t = textures[h];
        if (!t.name) glGenTextures(1, &t.name);
        if (t.source != source || t.frame != frame) {
            glBindTexture(GL_TEXTURE_2D, t.name);
            // Images are drawn at their native size, so nearest filtering keeps each source pixel
            // as one screen pixel.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            // Rows are read as tightly packed width*4 bytes with no padding, and no leftover
            // row-length setting applies.
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
            t.source = source;
            t.frame = frame;
        }
        return t.name;
    }

    void Draw();
    void DrawText(ImDrawList* dl, const std::string& raw, ImVec2 pos, float width, bool centre, ImU32 colour);
    void DrawGroupBox(ImDrawList* dl, HWND h, const ImVec2& a, const ImVec2& b, bool enabled);
    void DrawCombo(HWND h, ControlState& s, const ImVec2& a, const ImVec2& b, bool enabled);
    void DrawButton(HWND h, ControlState& s, const ImVec2& a, const ImVec2& b, bool enabled);
};

// Returns null if the dialog has no SDL window or no dialog state, or if GL context creation
// fails. In the failure case the previously current context is restored first.
std::unique_ptr<Renderer> Renderer::Create(HWND dlg) {
    SDL_Window* window = win32::SdlWindowOf(dlg);
    auto state = DialogOf(dlg);
    if (!window || !state) return nullptr;
    std::unique_ptr<Renderer> r(new Renderer());
    r->impl_ = std::make_unique<Impl>();
    Impl& m = *r->impl_;
    m.dlg = dlg;
    m.window = window;
    SDL_Window* prevWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext prevContext = SDL_GL_GetCurrentContext();
    wsi::sdl::PrepareWindowAttributes();
    m.gl = SDL_GL_CreateContext(window);
    if (!m.gl) {
        fprintf(stderr, "dialog: no GL context for the dialog window (%s); it is not drawn\n",
                SDL_GetError());
        if (prevContext) SDL_GL_MakeCurrent(prevWindow, prevContext);
        return nullptr;
    }
    SDL_GL_MakeCurrent(window, m.gl);
    // Swapping does not wait for vertical sync, so drawing a frame in Update does not block on the
    // display.
    SDL_GL_SetSwapInterval(0);
    // The caller's ImGui context is saved here and restored at the end, so creating a renderer
    // leaves it unchanged.
    ImGuiContext* previous = ImGui::GetCurrentContext();
    m.imgui = ImGui::CreateContext();
    ImGui::SetCurrentContext(m.imgui);
    ImGuiIO& io = ImGui::GetIO();
    // Null file names stop ImGui from writing settings or log files.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    // The window layer sets the cursor (class cursors and SetCursor).
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    // The font is loaded at the dialog's line height. If there is no path, or the file failed to
    // load and no font was added, ImGui's default font is used instead.
    m.fontPixels = state->font.lineHeight;
    if (!state->font.path.empty()) {
        ImFontConfig config;
        config.FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
        io.Fonts->AddFontFromFileTTF(state->font.path.c_str(), static_cast<float>(m.fontPixels), &config);
    }
    if (io.Fonts->Fonts.empty()) io.Fonts->AddFontDefault();
    io.Fonts->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();

    ImGuiStyle& style = ImGui::GetStyle();
    ImGui::StyleColorsLight(&style);
    // No window padding or item spacing, so a cursor position set from a control's rectangle lands
    // exactly on it.
    style.WindowPadding = ImVec2(0, 0);
    style.WindowBorderSize = 0;
    style.FrameBorderSize = 1;
    style.FrameRounding = 0;
    style.PopupBorderSize = 1;
    style.PopupRounding = 0;
    style.ScrollbarRounding = 0;
    style.ItemSpacing = ImVec2(0, 0);
    style.DisabledAlpha = 1.0f; // disabled controls are drawn gray below, not faded
    ImVec4* c = style.Colors;
    c[ImGuiCol_WindowBg] = ImGui::ColorConvertU32ToFloat4(kFace);
    c[ImGuiCol_Text] = ImVec4(0, 0, 0, 1);
    c[ImGuiCol_TextDisabled] = ImGui::ColorConvertU32ToFloat4(kGrayText);
    c[ImGuiCol_FrameBg] = ImVec4(1, 1, 1, 1);
    c[ImGuiCol_FrameBgHovered] = ImVec4(0.90f, 0.95f, 1.0f, 1);
    c[ImGuiCol_FrameBgActive] = ImVec4(0.80f, 0.90f, 0.98f, 1);
    c[ImGuiCol_Border] = ImVec4(0.48f, 0.48f, 0.48f, 1);
    c[ImGuiCol_Button] = ImVec4(0.88f, 0.88f, 0.88f, 1);
    c[ImGuiCol_ButtonHovered] = ImVec4(0.90f, 0.95f, 1.0f, 1);
    c[ImGuiCol_ButtonActive] = ImVec4(0.80f, 0.90f, 0.98f, 1);
    c[ImGuiCol_PopupBg] = ImVec4(1, 1, 1, 1);
    c[ImGuiCol_Header] = ImVec4(0.0f, 0.47f, 0.84f, 1);
    c[ImGuiCol_HeaderHovered] = ImVec4(0.0f, 0.47f, 0.84f, 1);
    c[ImGuiCol_HeaderActive] = ImVec4(0.0f, 0.40f, 0.75f, 1);

    // The backends are initialised while the dialog's GL and ImGui contexts are both current, so
    // their objects belong to this dialog.
    ImGui_ImplSDL2_InitForOpenGL(window, m.gl);
    ImGui_ImplOpenGL3_Init("#version 150");
    Impl* impl = r->impl_.get();
    Uint32 id = SDL_GetWindowID(window);
    // Events for other windows are ignored. The dialog's ImGui context is made current only while
    // the event is fed to it, because events can arrive while another context is current. The raw
    // impl pointer stays valid because the destructor removes this observer first.
    m.observer = win32::AddSdlEventObserver([impl, id](const SDL_Event& e) {
        if (EventWindow(e) != id) return;
        ImGuiContext* before = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(impl->imgui);
        ImGui_ImplSDL2_ProcessEvent(&e);
        ImGui::SetCurrentContext(before);
        impl->input = 3;
    });
    ImGui::SetCurrentContext(previous);
    // Same restore rule as Leave: the previous context comes back, or none if nothing was current
    // before.
    if (prevContext && prevContext != m.gl)
        SDL_GL_MakeCurrent(prevWindow, prevContext);
    else if (!prevContext)
        SDL_GL_MakeCurrent(window, nullptr);
    return r;
}

// The observer is removed first, so no event reaches a context being destroyed. Textures and
// backend objects are released with the dialog's GL context current, and the GL context is deleted
// last.
Renderer::~Renderer() {
    if (!impl_) return;
    Impl& m = *impl_;
    win32::RemoveSdlEventObserver(m.observer);
    ImGuiContext* previous = ImGui::GetCurrentContext();
    m.Enter();
    for (auto& [h, t] : m.textures)
        if (t.name) glDeleteTextures(1, &t.name);
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(m.imgui);
    // If the destroyed context was current, none is left current rather than a dangling one.
    ImGui::SetCurrentContext(previous == m.imgui ? nullptr : previous);
    SDL_GLContext gl = m.gl;
    m.Leave();
    SDL_GL_DeleteContext(gl);
}

// Draws at most one frame per call, and only when one is due: dirty_ is positive, input is
// pending, or an animation's current frame differs from the one last shown. Each drawn frame
// lowers both counters by one.
void Renderer::Update() {
    if (!impl_) return;
    Impl& m = *impl_;
    bool due = dirty_ > 0 || m.input > 0;
    // An animation whose frame changed needs a frame too.
    for (HWND h : ChildrenOf(m.dlg)) {
        auto s = ControlOf(h);
        if (!s || s->kind != ControlKind::Animation) continue;
        int frame = CurrentAnimationFrame(h, *s);
        auto it = m.shownFrames.find(h);
        if (it == m.shownFrames.end() || it->second != frame) due = true;
    }
    if (!due) return;
    if (dirty_ > 0) --dirty_;
    if (m.input > 0) --m.input;
    // Enter does not save the ImGui context, so it is saved here and restored after Leave.
    ImGuiContext* previous = ImGui::GetCurrentContext();
    m.Enter();
    m.Draw();
    m.Leave();
    ImGui::SetCurrentContext(previous);
    // Actions run once the frame is finished: they may change the controls.
    auto actions = std::move(m.actions);
    m.actions.clear();
    for (auto& a : actions) {
        a();
        // Each action sets dirty_ to 2, so the next two calls draw a frame and show what the
        // action changed.
        dirty_ = 2;
    }
}

// Returns 0 when a frame is already due. Otherwise it returns at most 500 ms, shortened to the
// time until the next frame of any visible animation, rounded up and never below 1. Example: a
// next frame in 0.0333 s gives ceil(33.3) = 34 ms; a next frame of 0 gives 1 ms.
int Renderer::WaitMilliseconds() {
    if (!impl_) return 100;
    Impl& m = *impl_;
    if (dirty_ > 0 || m.input > 0) return 0;
    double wait = 0.5;
    for (HWND h : ChildrenOf(m.dlg)) {
        auto s = ControlOf(h);
        if (!s || s->kind != ControlKind::Animation || !(GetWindowLongA(h, GWL_STYLE) & WS_VISIBLE)) continue;
        double next = SecondsToNextFrame(*s);
        // A negative time until the next frame leaves the wait unchanged.
        if (next >= 0) wait = std::min(wait, next);
    }
    return std::max(1, static_cast<int>(std::ceil(wait * 1000.0)));
}

// Strips the accelerator marker, then draws each newline-separated line one font height below the
// last, optionally centred in width, and underlines the accelerator character.
void Renderer::Impl::DrawText(ImDrawList* dl, const std::string& raw, ImVec2 pos, float width, bool centre,
                              ImU32 colour) {
    char accel = 0;
    size_t underline = std::string::npos;
    std::string text = StripAccelerator(raw, &accel, &underline);
    size_t start = 0;
    float y = pos.y;
    const float line = ImGui::GetFontSize();
    // The <= bound means an empty string or a trailing newline still yields a final empty line.
    // For "a\n": "a" is drawn, then start becomes 2, which equals the size; an empty line is drawn
    // and start becomes 3, ending the loop.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const char* b = text.c_str() + start;
        const char* e = text.c_str() + end;
        float w = ImGui::CalcTextSize(b, e).x;
        float x = centre ? pos.x + std::max(0.0f, (width - w) * 0.5f) : pos.x;
        dl->AddText(ImVec2(std::floor(x), std::floor(y)), colour, b, e);
        // underline indexes the stripped text, so it is drawn only on the line whose range
        // contains it.
        if (underline != std::string::npos && underline >= start && underline < end) {
            float ux = x + ImGui::CalcTextSize(b, text.c_str() + underline).x;
            float uw = ImGui::CalcTextSize(text.c_str() + underline, text.c_str() + underline + 1).x;
            // The line sits one pixel above the line's bottom; the +0.5 puts a 1-pixel line on a
            // pixel centre.
            float uy = std::floor(y + line - 1);
            dl->AddLine(ImVec2(std::floor(ux), uy + 0.5f), ImVec2(std::floor(ux + uw), uy + 0.5f), colour);
        }
        y += line;
        start = end + 1;
    }
}

// The frame starts half a font height down, so the label's middle sits on the top line. The
// label's background is filled with kFace to hide the line behind the text.
void Renderer::Impl::DrawGroupBox(ImDrawList* dl, HWND h, const ImVec2& a, const ImVec2& b, bool enabled) {
    char text[256];
    GetWindowTextA(h, text, sizeof text);
    std::string label = StripAccelerator(text, nullptr, nullptr);
    const float half = std::floor(ImGui::GetFontSize() * 0.5f);
    dl->AddRect(ImVec2(a.x + 0.5f, a.y + half + 0.5f), ImVec2(b.x - 0.5f, b.y - 0.5f), kGroupLine);
    if (!label.empty()) {
        ImVec2 size = ImGui::CalcTextSize(label.c_str());
        ImVec2 at(a.x + 8, a.y);
        dl->AddRectFilled(ImVec2(at.x - 2, at.y), ImVec2(at.x + size.x + 2, at.y + size.y), kFace);
        // The raw text is passed on because DrawText strips the accelerator itself and also needs
        // its position for the underline.
        DrawText(dl, text, at, size.x, false, enabled ? kText : kGrayText);
    }
}

// The popup list is as wide as the combo and as tall as dropHeight less the closed frame, but at
// least two frame heights. Example: frameHeight 21 and dropHeight 150 give 129; dropHeight 30
// gives max(42, 9) = 42.
void Renderer::Impl::DrawCombo(HWND h, ControlState& s, const ImVec2& a, const ImVec2& b, bool enabled) {
    const float frameHeight = ImGui::GetFrameHeight();
    const float width = b.x - a.x;
    ImGui::SetCursorPos(a);
    ImGui::SetNextItemWidth(width);
    const float listHeight = std::max(frameHeight * 2, static_cast<float>(s.dropHeight) - frameHeight);
    ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0), ImVec2(width, listHeight));
    // A selection out of range, such as -1, shows an empty preview.
    const char* preview = (s.selected >= 0 && s.selected < static_cast<int>(s.items.size()))
                              ? s.items[s.selected].text.c_str()
                              : "";
    ImGui::PushID(h);
    if (!enabled) ImGui::BeginDisabled();
    if (!enabled) {
        ImGui::PushStyleColor(ImGuiCol_FrameBg, ImGui::ColorConvertU32ToFloat4(kFace));
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::ColorConvertU32ToFloat4(kGrayText));
    }
    const ImGuiIO& io = ImGui::GetIO();
    // A left click inside the closed frame (only its top frameHeight pixels, not the whole drop
    // rectangle) queues focusing this control.
    if (enabled && io.MouseClicked[0] && io.MousePos.x >= a.x && io.MousePos.x < b.x &&
        io.MousePos.y >= a.y && io.MousePos.y < a.y + frameHeight)
        actions.push_back([h] { FocusControl(h); });
    if (s.dropRequest > 0 && enabled) {
        // The popup's id as the combo box makes it (ImGui 1.86).
        ImGui::OpenPopupEx(ImHashStr("##ComboPopup", 0, ImGui::GetID("##combo")));
    }
    // The request is consumed every frame, so each request acts once; a request made while the
    // combo is disabled is dropped. A negative request closes an open popup, and dropped records
    // whether the list is open this frame.
    const int request = s.dropRequest;
    s.dropRequest = 0;
    s.dropped = false;
    if (ImGui::BeginCombo("##combo", preview)) {
        if (request < 0)
            ImGui::CloseCurrentPopup();
        else
            s.dropped = true;
        // Picking an item queues ChooseComboItem with its index. When the popup first appears, it
        // scrolls to the selected item.
        for (int i = 0; i < static_cast<int>(s.items.size()); ++i) {
            ImGui::PushID(i);
            bool chosen = i == s.selected;
            if (ImGui::Selectable(s.items[i].text.c_str(), chosen))
                actions.push_back([h, i] { ChooseComboItem(h, i); });
            if (chosen && ImGui::IsWindowAppearing()) ImGui::SetScrollHereY();
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    // Pops run in reverse order of the pushes: the two colours first, then the disabled scope.
    if (!enabled) ImGui::PopStyleColor(2);
    if (!enabled) ImGui::EndDisabled();
    ImGui::PopID();
    // The focus rectangle is inset inside the frame and stops short of the arrow square, which is
    // frameHeight wide.
    if (GetFocus() == h) {
        ImDrawList* dl = ImGui::GetWindowDrawList();
        dl->AddRect(ImVec2(a.x + 2.5f, a.y + 2.5f),
                    ImVec2(b.x - frameHeight - 0.5f, a.y + frameHeight - 2.5f), kFocus);
    }
}

// The ImGui button gets a hidden "##" label, so it only draws the background and detects clicks.
// The visible label is drawn by DrawText so the accelerator can be underlined. Pushing the HWND as
// an id keeps buttons with equal labels distinct.
void Renderer::Impl::DrawButton(HWND h, ControlState& s, const ImVec2& a, const ImVec2& b, bool enabled) {
    char text[256];
    GetWindowTextA(h, text, sizeof text);
    std::string label = StripAccelerator(text, nullptr, nullptr);
    ImGui::SetCursorPos(a);
    ImGui::PushID(h);
    if (!enabled) ImGui::BeginDisabled();
    if (ImGui::Button(("##" + label).c_str(), ImVec2(b.x - a.x, b.y - a.y)))
        actions.push_back([h] { ClickButton(h); });
    if (!enabled) ImGui::EndDisabled();
    ImGui::PopID();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImVec2 size = ImGui::CalcTextSize(label.c_str());
    // The label is centred by hand from the stripped text's size, so centre is passed as false.
    DrawText(dl, text, ImVec2(a.x + ((b.x - a.x) - size.x) * 0.5f, a.y + ((b.y - a.y) - size.y) * 0.5f),
             size.x, false, enabled ? kText : kGrayText);
    bool isDefault = s.kind == ControlKind::DefPushButton;
    if (isDefault)
        dl->AddRect(ImVec2(a.x + 0.5f, a.y + 0.5f), ImVec2(b.x - 0.5f, b.y - 0.5f), kDefault, 0, 0, 2.0f);
    if (GetFocus() == h) dl->AddRect(ImVec2(a.x + 3.5f, a.y + 3.5f), ImVec2(b.x - 3.5f, b.y - 3.5f), kFocus);
}

// Builds and presents one ImGui frame: a borderless ImGui window covering the whole SDL window at
// (0,0), with controls placed at their window rectangles.
void Renderer::Impl::Draw() {
    int width, height;
    SDL_GetWindowSize(window, &width, &height);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    // With a 13-pixel font, this gives a frame height of 21 and vertical padding of 4, so
    // GetFrameHeight is 21 when the font size equals fontPixels.
    const float frameHeight = static_cast<float>(fontPixels) + 8.0f;
    ImGui::GetStyle().FramePadding = ImVec2(4, (frameHeight - fontPixels) * 0.5f);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(width), static_cast<float>(height)));
    ImGui::Begin("##dialog", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    std::vector<HWND> children = ChildrenOf(dlg);
    // Pictures, frames and texts first; the controls that take input on top.
    for (int pass = 0; pass < 2; ++pass) {
        // Bottom of the z-order (the end of the template) first.
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            HWND h = *it;
            auto w = win32::Lookup(h);
            auto s = ControlOf(h);
            // Controls with no window record or no dialog state, and hidden ones, are skipped.
            if (!w || !s || !(w->style & WS_VISIBLE)) continue;
            const bool enabled = !(w->style & WS_DISABLED);
            const ImVec2 a(static_cast<float>(w->rect.left), static_cast<float>(w->rect.top));
            const ImVec2 b(static_cast<float>(w->rect.right), static_cast<float>(w->rect.bottom));
            const bool interactive = s->kind == ControlKind::Combo || s->kind == ControlKind::PushButton ||
                                     s->kind == ControlKind::DefPushButton;
            // Pass 0 draws only non-interactive controls; pass 1 draws combos and push buttons
            // over them.
            if (interactive != (pass == 1)) continue;
            switch (s->kind) {
            case ControlKind::Bitmap:
                // The bitmap is drawn at its own size from the rectangle's top-left corner, not
                // scaled to the rectangle.
                if (!s->image.empty()) {
                    GLuint tex =
                        TextureFor(h, s->image.data(), 0, s->imageWidth, s->imageHeight, s->image.data());
                    dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(tex)), a,
                                 ImVec2(a.x + s->imageWidth, a.y + s->imageHeight));
                }
                break;
            case ControlKind::Animation: {
                const float border = (w->style & WS_BORDER) ? 1.0f : 0.0f;
                if (border > 0) dl->AddRect(a, b, kGrayText);
                int frame = CurrentAnimationFrame(h, *s);
                // The frame is recorded even when negative, so Update sees no change until the
                // frame index moves.
                shownFrames[h] = frame;
                if (frame >= 0) {
                    const AviClip& clip = *s->clip;
                    GLuint tex =
                        TextureFor(h, &clip, frame, clip.width, clip.height, clip.frames[frame].data());
                    ImVec2 at(a.x + border, a.y + border);
                    if (w->style & 0x0001) // ACS_CENTER
                        at = ImVec2(std::floor((a.x + b.x - clip.width) * 0.5f),
                                    std::floor((a.y + b.y - clip.height) * 0.5f));
                    // Clipping to the inside of the border keeps a clip larger than the control
                    // from spilling out.
                    dl->PushClipRect(ImVec2(a.x + border, a.y + border), ImVec2(b.x - border, b.y - border),
                                     true);
                    dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(tex)), at,
                                 ImVec2(at.x + clip.width, at.y + clip.height));
                    dl->PopClipRect();
                }
                break;
            }
            case ControlKind::GroupBox:
                DrawGroupBox(dl, h, a, b, enabled);
                break;
            case ControlKind::Text: {
                // Only SS_CENTER centres text; any other static type is drawn left-aligned.
                DWORD type = w->style & SS_TYPEMASK;
                DrawText(dl, w->text, a, b.x - a.x, type == SS_CENTER, enabled ? kText : kGrayText);
                break;
            }
            case ControlKind::Combo:
                DrawCombo(h, *s, a, b, enabled);
                break;
            case ControlKind::PushButton:
            case ControlKind::DefPushButton:
                DrawButton(h, *s, a, b, enabled);
                break;
            default:
                break;
            }
        }
    }
    ImGui::End();
    ImGui::Render();
    glViewport(0, 0, width, height);
    // Scissoring is turned off so glClear fills the whole window with kFace before ImGui's draw
    // data is rendered.
    glDisable(GL_SCISSOR_TEST);
    ImVec4 face = ImGui::ColorConvertU32ToFloat4(kFace);
    glClearColor(face.x, face.y, face.z, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    SDL_GL_SwapWindow(window);
}

} // namespace dialog
