// Per-draw cost of the Direct3D 9 layer. Each batch draws the same small quad
// kBatch times with the state changes of an effect pass (texture switch, blend
// toggle, one pixel-shader constant), once through IDirect3DDevice9 and once as
// the equivalent GL calls on a context of its own with the same shaders, and
// reports both times per draw and their ratios (device / GL) in one run: for
// the whole batch until the GPU finished, and for issuing the calls alone.
// Headless: GLIMMER_WSI=headless is set before the first window-system call.
#include "d3d9/d3d9_gl.h"
#include "d3d9/d3d9_internal.h"
#include "wsi/wsi.h"

#include <benchmark/benchmark.h>
#include <d3d9.h>
#include <glimmer_shader_blob.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Draws per batch. Each draw also changes the texture, the blend enable and the tint.
constexpr int kBatch = 512;
// Side of the square render target on both paths. kQuad's 4 / kSize clip units are 2 of the 64
// pixels spread over the 2-unit clip range.
constexpr int kSize = 64;

// Both paths use this same GLSL. Locations 0 and 8 match the GL vertex array's attributes and the
// inputs given to the device's shader blob.
const char* const kVertexSource = "#version 450\n"
                                  "layout(location = 0) in vec4 position;\n"
                                  "layout(location = 8) in vec2 uv;\n"
                                  "layout(location = 0) out vec2 texcoord;\n"
                                  "void main() { gl_Position = position; texcoord = uv; }\n";
// The tint is a 16-byte uniform block at binding 0. On the device path it is one constant
// register; on the GL path it is a 16-byte buffer range.
const char* const kPixelSource = "#version 450\n"
                                 "layout(std140, binding = 0) uniform Globals { vec4 tint; };\n"
                                 "layout(binding = 0) uniform sampler2D image;\n"
                                 "layout(location = 0) in vec2 texcoord;\n"
                                 "layout(location = 0) out vec4 color;\n"
                                 "void main() { color = texture(image, texcoord) * tint; }\n";

// A quad of 2 x 2 pixels in clip space (x, y, z, w, u, v).
const float kQuad[4][6] = {{-1.0f, 1.0f, 0.5f, 1, 0, 0},
                           {-1.0f + 4.0f / kSize, 1.0f, 0.5f, 1, 1, 0},
                           {-1.0f, 1.0f - 4.0f / kSize, 0.5f, 1, 0, 1},
                           {-1.0f + 4.0f / kSize, 1.0f - 4.0f / kSize, 0.5f, 1, 1, 1}};

// Owns every device object: Init creates them, Batch draws with them, and the destructor releases
// whatever Init got to, including after a failed Init.
struct DevicePath {
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    IDirect3DTexture9* textures[2] = {};
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DVertexDeclaration9* decl = nullptr;
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;

    bool Init() {
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        if (!d3d) return false;
        D3DPRESENT_PARAMETERS pp = {};
        pp.BackBufferWidth = pp.BackBufferHeight = kSize;
        pp.BackBufferFormat = D3DFMT_A8R8G8B8;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        if (FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                     &device)))
            return false;
        // Two textures so that the binding changes on every draw; their contents are left as
        // created.
        for (auto& t : textures)
            if (FAILED(device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr)))
                return false;
        if (FAILED(device->CreateVertexBuffer(sizeof kQuad, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &vb,
                                              nullptr)))
            return false;
        void* data = nullptr;
        // A size of 0 locks the whole buffer, which receives the 96 bytes of kQuad.
        vb->Lock(0, 0, &data, 0);
        memcpy(data, kQuad, sizeof kQuad);
        vb->Unlock();
        // Position is four floats at offset 0 and the texture coordinate two at offset 16,
        // matching the 24-byte stride set below and the GL attribute formats.
        const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
                                              {0, 16, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                              D3DDECL_END()};
        device->CreateVertexDeclaration(elements, &decl);
        GlimmerShaderBlobBuilder v;
        v.stage = GLIMMER_STAGE_VERTEX;
        v.source = kVertexSource;
        // The inputs and outputs pair declaration usages with the GLSL variable names of the two
        // sources.
        v.inputs = {{D3DDECLUSAGE_POSITION, 0, 4, false, 0, "position"},
                    {D3DDECLUSAGE_TEXCOORD, 0, 2, false, 8, "uv"}};
        v.outputs = {{D3DDECLUSAGE_TEXCOORD, 0, 2, false, 0, "texcoord"}};
        GlimmerShaderBlobBuilder p;
        p.stage = GLIMMER_STAGE_PIXEL;
        p.source = kPixelSource;
        // 16 bytes hold the one vec4 of Globals, written by SetPixelShaderConstantF(0, tint, 1) in
        // Batch.
        p.globalsSize = 16;
        p.globalsName = "Globals";
        p.inputs = {{D3DDECLUSAGE_TEXCOORD, 0, 2, false, 0, "texcoord"}};
        p.outputs = {{D3DDECLUSAGE_COLOR, 0, 4, false, 0, "color"}};
        p.samplers = {{0, GLIMMER_SAMPLER_2D, 0, "image"}};
        std::vector<DWORD> vblob = v.Build(), pblob = p.Build();
        if (FAILED(device->CreateVertexShader(vblob.data(), &vs)) ||
            FAILED(device->CreatePixelShader(pblob.data(), &ps)))
            return false;
        // The depth test is off and the blend factors are set once. Only the blend enable changes
        // per draw, just as glBlendFunc is set once on the GL path.
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device->SetVertexDeclaration(decl);
        device->SetStreamSource(0, vb, 0, 24);
        device->SetVertexShader(vs);
        device->SetPixelShader(ps);
        return true;
    }

    // Returns the seconds spent issuing the calls; the GPU work is finished on return.
    double Batch() {
        // The clock covers the calls from BeginScene on, so the setup in Init is excluded.
        auto start = std::chrono::steady_clock::now();
        float tint[4] = {1, 1, 1, 1};
        device->BeginScene();
        for (int i = 0; i < kBatch; ++i) {
            // i & 1 alternates: even draws use textures[0] with blending off, and odd ones
            // textures[1] with blending on.
            device->SetTexture(0, textures[i & 1]);
            device->SetRenderState(D3DRS_ALPHABLENDENABLE, i & 1);
            // The red tint steps through 256 values, so the constant differs from the previous
            // draw each time. For example, i = 300 gives 44 / 255.
            tint[0] = (float)(i & 255) / 255.0f;
            device->SetPixelShaderConstantF(0, tint, 1);
            device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        }
        device->EndScene();
        // Called before the clock stops and before glFinish, which waits only on the current GL
        // context.
        d3d9::GlimmerActivateDevice(device);
        double issued = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        glFinish();
        return issued;
    }

    // The bindings are cleared before the objects are released, and the device is released before
    // the IDirect3D9 that created it.
    ~DevicePath() {
        if (device) {
            device->SetTexture(0, nullptr);
            device->SetStreamSource(0, nullptr, 0, 0);
            device->SetVertexDeclaration(nullptr);
            device->SetVertexShader(nullptr);
            device->SetPixelShader(nullptr);
        }
        for (auto* t : textures)
            if (t) t->Release();
        if (vb) vb->Release();
        if (decl) decl->Release();
        if (vs) vs->Release();
        if (ps) ps->Release();
        if (device) device->Release();
        if (d3d) d3d->Release();
    }
};

// The same work as GL calls: what a hand-written GL renderer would issue.
struct GlPath {
    // A context separate from the device's, made current at the start of each Batch.
    wsi::Context* context = nullptr;
    GLuint fbo = 0, color = 0, depth = 0, textures[2] = {}, vbo = 0, vao = 0, ubo = 0, pipeline = 0;
    GLuint vs = 0, ps = 0, sampler = 0;
    // Byte offset of the next tint in the 4 MiB uniform buffer. It keeps growing across batches.
    GLintptr uboHead = 0;
    // Replaced in Init by the driver's required uniform-buffer offset alignment.
    GLint uboAlign = 256;

    // Builds a separable single-stage program. It returns 0 if linking failed, which makes Init
    // fail.
    static GLuint Program(GLenum stage, const char* source) {
        GLuint p = glCreateShaderProgramv(stage, 1, &source);
        GLint ok = 0;
        glGetProgramiv(p, GL_LINK_STATUS, &ok);
        return ok ? p : 0;
    }

    bool Init() {
        std::string error;
        context = wsi::CreateContext(nullptr, &error);
        if (!context || !d3d9::Activate(context)) return false;
        // Sets an upper-left origin and a 0 to 1 depth range, the Direct3D conventions, so the
        // same clip-space quad covers the same pixels on both paths.
        glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
        // The target is an offscreen framebuffer, kSize square, with colour and depth-stencil,
        // like the device's back buffer with its D24S8 depth.
        glCreateTextures(GL_TEXTURE_2D, 1, &color);
        glTextureStorage2D(color, 1, GL_RGBA8, kSize, kSize);
        glCreateTextures(GL_TEXTURE_2D, 1, &depth);
        glTextureStorage2D(depth, 1, GL_DEPTH24_STENCIL8, kSize, kSize);
        glCreateFramebuffers(1, &fbo);
        glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, color, 0);
        glNamedFramebufferTexture(fbo, GL_DEPTH_STENCIL_ATTACHMENT, depth, 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
        glViewport(0, 0, kSize, kSize);
        glCreateTextures(GL_TEXTURE_2D, 2, textures);
        for (GLuint t : textures)
            glTextureStorage2D(t, 1, GL_RGBA8, 16, 16);
        // Nearest filtering on unit 0, used with both textures.
        glCreateSamplers(1, &sampler);
        glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindSampler(0, sampler);
        glCreateBuffers(1, &vbo);
        glNamedBufferData(vbo, sizeof kQuad, kQuad, GL_STATIC_DRAW);
        // Attributes 0 and 8 read the buffer at offsets 0 and 16 with a 24-byte stride, the same
        // layout as the device's declaration.
        glCreateVertexArrays(1, &vao);
        glEnableVertexArrayAttrib(vao, 0);
        glVertexArrayAttribFormat(vao, 0, 4, GL_FLOAT, GL_FALSE, 0);
        glVertexArrayAttribBinding(vao, 0, 0);
        glEnableVertexArrayAttrib(vao, 8);
        glVertexArrayAttribFormat(vao, 8, 2, GL_FLOAT, GL_FALSE, 16);
        glVertexArrayAttribBinding(vao, 8, 0);
        glVertexArrayVertexBuffer(vao, 0, vbo, 0, 24);
        glBindVertexArray(vao);
        glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &uboAlign);
        glCreateBuffers(1, &ubo);
        // 4 << 20 is 4 MiB of stream storage for the tints.
        glNamedBufferData(ubo, 4 << 20, nullptr, GL_STREAM_DRAW);
        vs = Program(GL_VERTEX_SHADER, kVertexSource);
        ps = Program(GL_FRAGMENT_SHADER, kPixelSource);
        if (!vs || !ps) return false;
        // A program pipeline combines the two separable programs without linking them into one.
        glCreateProgramPipelines(1, &pipeline);
        glUseProgramStages(pipeline, GL_VERTEX_SHADER_BIT, vs);
        glUseProgramStages(pipeline, GL_FRAGMENT_SHADER_BIT, ps);
        glBindProgramPipeline(pipeline);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        return true;
    }

    // The context is made current before the clock starts, so only the draw work is timed.
    double Batch() {
        d3d9::Activate(context);
        auto start = std::chrono::steady_clock::now();
        float tint[4] = {1, 1, 1, 1};
        for (int i = 0; i < kBatch; ++i) {
            glBindTextureUnit(0, textures[i & 1]);
            if (i & 1)
                glEnable(GL_BLEND);
            else
                glDisable(GL_BLEND);
            tint[0] = (float)(i & 255) / 255.0f;
            // When the next 16 bytes would run past 4 MiB, the storage is respecified, leaving
            // earlier draws to the old storage, and writing restarts at 0. With a 256-byte
            // alignment this happens every 16384 tints, that is, every 32 batches.
            if (uboHead + 16 > (4 << 20)) {
                glNamedBufferData(ubo, 4 << 20, nullptr, GL_STREAM_DRAW);
                uboHead = 0;
            }
            // Each draw gets its own slice, so no tint is overwritten while an earlier draw may
            // still read it.
            glNamedBufferSubData(ubo, uboHead, 16, tint);
            glBindBufferRange(GL_UNIFORM_BUFFER, 0, ubo, uboHead, 16);
            // Rounds 16 up to the alignment; for example, (16 + 255) / 256 * 256 = 256.
            uboHead += (16 + uboAlign - 1) / uboAlign * uboAlign;
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        // The flush sends the queued commands on before the issue time is read. glFinish then
        // waits for them to complete.
        glFlush();
        double issued = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        glFinish();
        return issued;
    }

    ~GlPath() {
        // Without a context nothing was created. Otherwise the context is made current so the
        // deletions reach its objects, and the d3d9 layer forgets it before it is destroyed.
        if (!context) return;
        d3d9::Activate(context);
        glDeleteProgramPipelines(1, &pipeline);
        glDeleteProgram(vs);
        glDeleteProgram(ps);
        glDeleteBuffers(1, &ubo);
        glDeleteBuffers(1, &vbo);
        glDeleteVertexArrays(1, &vao);
        glDeleteSamplers(1, &sampler);
        glDeleteTextures(2, textures);
        glDeleteTextures(1, &color);
        glDeleteTextures(1, &depth);
        glDeleteFramebuffers(1, &fbo);
        d3d9::Forget(context);
        wsi::DestroyContext(context);
    }
};

// Both paths are set up anew each time this function runs and torn down on return. If either setup
// fails, the run is skipped.
void BM_DrawOverhead(benchmark::State& state) {
    DevicePath device;
    GlPath gl;
    if (!device.Init() || !gl.Init()) {
        state.SkipWithError("no GL 4.5 device");
        return;
    }
    device.Batch(); // first use compiles shader variants
    // The GL path is warmed too, so neither timed loop includes a first use.
    gl.Batch();
    using Clock = std::chrono::steady_clock;
    double deviceSeconds = 0, glSeconds = 0, deviceIssue = 0, glIssue = 0;
    // Each iteration runs one batch per path back to back. The spans t0 to t1 and t1 to t2 include
    // each path's wait for the GPU.
    for (auto _ : state) {
        auto t0 = Clock::now();
        deviceIssue += device.Batch();
        auto t1 = Clock::now();
        glIssue += gl.Batch();
        auto t2 = Clock::now();
        deviceSeconds += std::chrono::duration<double>(t1 - t0).count();
        glSeconds += std::chrono::duration<double>(t2 - t1).count();
        // Only the device time becomes the iteration time; the GL time enters the counters alone.
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    // Totals are averaged over every draw; for example, 1000 iterations make 512000 draws. A
    // device_over_gl above 1 means the device path is slower.
    double draws = (double)state.iterations() * kBatch;
    state.counters["device_ns_per_draw"] = deviceSeconds / draws * 1e9;
    state.counters["gl_ns_per_draw"] = glSeconds / draws * 1e9;
    state.counters["device_over_gl"] = deviceSeconds / glSeconds;
    // Issuing alone (the calling thread's cost, before waiting for the rasteriser).
    state.counters["device_issue_ns"] = deviceIssue / draws * 1e9;
    state.counters["gl_issue_ns"] = glIssue / draws * 1e9;
    state.counters["issue_device_over_gl"] = deviceIssue / glIssue;
    state.SetItemsProcessed((int64_t)draws);
}
// UseManualTime makes the benchmark count the times given to SetIterationTime, gathering at least
// 2 s of them.
BENCHMARK(BM_DrawOverhead)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    // Overwrites any existing value, and is set before the benchmark starts and before the first
    // window-system call in Init.
    setenv("GLIMMER_WSI", "headless", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
