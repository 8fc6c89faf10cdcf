// The device's copy of the fixed-function GL state it last sent (caps, depth,
// stencil, raster, colour masks, scissor box, viewport, depth range, the draw
// framebuffer binding), so that
// a value GL already holds is not sent again. Every entry starts unknown;
// code that changes GL state without going through this copy (a Present pass)
// must be followed by one of the Forget calls before the copy is trusted
// again. Internal to platform/d3d9.
#pragma once

#include <epoxy/gl.h>

#include <cstring>

namespace d3d9 {

class GlStateShadow {
  public:
    enum Cap {
        kDepthTest,
        kStencilTest,
        kCullFace,
        kPolygonOffsetFill,
        kMultisample,
        kSampleMask,
        kScissorTest,
        kCapCount
    };

    // Everything unknown (a new context).
    void ForgetAll() { *this = GlStateShadow(); }
    // What a Present pass sets directly (capabilities, polygon mode, colour
    // masks, viewport, the draw framebuffer binding) becomes unknown; the rest (depth and stencil
    // functions and masks, cull face, polygon offset, sample mask, scissor
    // box, depth range) is never touched there and stays known.
    void ForgetPresentState() {
        for (signed char& c : caps_)
            c = -1;
        polygonMode_.known = false;
        for (Entry& e : colorMask_)
            e.known = false;
        viewport_.known = false;
        drawFramebuffer_.known = false;
    }

    void Enable(Cap cap, bool on) {
        static const GLenum kNames[kCapCount] = {GL_DEPTH_TEST,          GL_STENCIL_TEST, GL_CULL_FACE,
                                                 GL_POLYGON_OFFSET_FILL, GL_MULTISAMPLE,  GL_SAMPLE_MASK,
                                                 GL_SCISSOR_TEST};
        const signed char want = on ? 1 : 0;
        if (caps_[cap] == want) return;
        if (on)
            glEnable(kNames[cap]);
        else
            glDisable(kNames[cap]);
        caps_[cap] = want;
    }
    void DepthFunc(GLenum func) {
        if (Same(depthFunc_, {func})) return;
        glDepthFunc(func);
    }
    void DepthMask(bool on) {
        if (Same(depthMask_, {on ? 1u : 0u})) return;
        glDepthMask(on ? GL_TRUE : GL_FALSE);
    }
    void StencilMask(GLuint mask) {
        if (Same(stencilMask_, {mask})) return;
        glStencilMask(mask);
    }
    void StencilFunc(GLenum face, GLenum func, GLint ref, GLuint mask) {
        if (Same(stencilFunc_[face == GL_BACK], {func, GLuint(ref), mask})) return;
        glStencilFuncSeparate(face, func, ref, mask);
    }
    void StencilOp(GLenum face, GLenum fail, GLenum zfail, GLenum pass) {
        if (Same(stencilOp_[face == GL_BACK], {fail, zfail, pass})) return;
        glStencilOpSeparate(face, fail, zfail, pass);
    }
    void CullFace(GLenum mode) {
        if (Same(cullFace_, {mode})) return;
        glCullFace(mode);
    }
    void PolygonMode(GLenum mode) {
        if (Same(polygonMode_, {mode})) return;
        glPolygonMode(GL_FRONT_AND_BACK, mode);
    }
    void PolygonOffset(float factor, float units) {
        if (Same(polygonOffset_, {Bits(factor), Bits(units)})) return;
        glPolygonOffset(factor, units);
    }
    void SampleMask(GLuint mask) {
        if (Same(sampleMask_, {mask})) return;
        glSampleMaski(0, mask);
    }
    void ColorMask(GLuint target, bool r, bool g, bool b, bool a) {
        if (Same(colorMask_[target & 7], {r ? 1u : 0u, g ? 1u : 0u, b ? 1u : 0u, a ? 1u : 0u})) return;
        glColorMaski(target, r, g, b, a);
    }
    // All targets at once (glColorMask).
    void ColorMaskAll(bool r, bool g, bool b, bool a) {
        const Entry want = {{r ? 1u : 0u, g ? 1u : 0u, b ? 1u : 0u, a ? 1u : 0u}, true};
        bool same = true;
        for (const Entry& e : colorMask_)
            same = same && e.known && std::memcmp(e.v, want.v, sizeof want.v) == 0;
        if (same) return;
        glColorMask(r, g, b, a);
        for (Entry& e : colorMask_)
            e = want;
    }
    void Scissor(GLint x, GLint y, GLsizei w, GLsizei h) {
        if (Same(scissor_, {GLuint(x), GLuint(y), GLuint(w), GLuint(h)})) return;
        glScissor(x, y, w, h);
    }
    void BindDrawFramebuffer(GLuint framebuffer) {
        if (Same(drawFramebuffer_, {framebuffer})) return;
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    }
    void Viewport(GLint x, GLint y, GLsizei w, GLsizei h) {
        if (Same(viewport_, {GLuint(x), GLuint(y), GLuint(w), GLuint(h)})) return;
        glViewport(x, y, w, h);
    }
    void DepthRange(float n, float f) {
        if (Same(depthRange_, {Bits(n), Bits(f)})) return;
        glDepthRangef(n, f);
    }

  private:
    struct Entry {
        GLuint v[4] = {};
        bool known = false;
    };
    struct Want {
        GLuint v[4];
    };
    // True when `e` already holds `want`; otherwise records it (the caller sends it).
    static bool Same(Entry& e, const Want& want) {
        if (e.known && std::memcmp(e.v, want.v, sizeof e.v) == 0) return true;
        std::memcpy(e.v, want.v, sizeof e.v);
        e.known = true;
        return false;
    }
    static GLuint Bits(float f) {
        GLuint u;
        std::memcpy(&u, &f, sizeof u);
        return u;
    }

    signed char caps_[kCapCount] = {-1, -1, -1, -1, -1, -1, -1};
    Entry depthFunc_, depthMask_, stencilMask_, stencilFunc_[2], stencilOp_[2], cullFace_, polygonMode_,
        polygonOffset_, sampleMask_, colorMask_[8], scissor_, viewport_, depthRange_, drawFramebuffer_;
};

} // namespace d3d9
