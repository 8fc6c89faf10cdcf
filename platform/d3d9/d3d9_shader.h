// Vertex declarations and shader objects of the Direct3D 9 layer, and the GL
// programs behind them: blob shaders are compiled as separable GL programs with
// the device's epilogue appended; fixed-function and pre-transformed stages are
// generated from device state (d3d9_fixed_function.cpp).
#pragma once

#include "d3d9_resources.h"

#include <glimmer_shader_blob.h>

#include <string>
#include <vector>

namespace d3d9 {

// One value passed between stages (or into a vertex shader): D3D semantic,
// GL location and component count.
struct Varying {
    uint8_t usage;
    uint8_t usageIndex;
    uint8_t components;
    int8_t location;
    bool operator==(const Varying&) const = default;
};

class VertexDeclImpl final : public IDirect3DVertexDeclaration9, public Child {
  public:
    VertexDeclImpl(Device* device, std::vector<D3DVERTEXELEMENT9> elements);
    ~VertexDeclImpl() override;
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return AddPublic(); }
    ULONG Release() override { return ReleasePublic(); }
    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override;
    HRESULT GetDeclaration(D3DVERTEXELEMENT9* pElement, UINT* pNumElements) override;

    // Builds the vertex array object; false for element types GL cannot read.
    bool Create();
    GLuint vao() const { return vao_; }
    const std::vector<D3DVERTEXELEMENT9>& elements() const { return elements_; }
    bool pretransformed() const { return pretransformed_; }
    uint32_t streamMask() const { return streamMask_; }
    // Attributes by location (components 0 when absent).
    const std::vector<Varying>& attributes() const { return attributes_; }
    bool Has(uint8_t usage, uint8_t index) const;

    // Vertex buffers bound to the VAO, to skip redundant rebinding.
    // Buffers are named by serial (see NextSerial).
    struct StreamBinding {
        uint64_t buffer = 0;
        GLintptr offset = -1;
        GLsizei stride = -1;
    };
    StreamBinding bound[16];
    uint64_t boundIndexBuffer = 0;

  private:
    std::vector<D3DVERTEXELEMENT9> elements_; // without the end marker
    std::vector<Varying> attributes_;
    GLuint vao_ = 0;
    bool pretransformed_ = false;
    uint32_t streamMask_ = 0;
};

// A compiled blob shader.
class ShaderBase : public Child {
  public:
    ShaderBase(Device* device, GLenum stage) : Child(device, 1), stage_(stage) {}
    ~ShaderBase() override;
    // Parses and compiles the blob; D3DERR_INVALIDCALL with a message on stderr when it fails.
    HRESULT Create(const DWORD* blob);
    HRESULT Function(void* data, UINT* size) const;

    // The GL program; the comparison variant when compare is set (built on first use).
    GLuint Program(bool compare);
    bool hasComparison() const { return hasComparison_; }
    uint32_t comparisonSamplers() const { return comparisonMask_; }
    uint32_t globalsSize() const { return globalsSize_; }
    const std::vector<Varying>& inputs() const { return inputs_; }
    const std::vector<Varying>& outputs() const { return outputs_; }
    uint32_t samplerMask() const { return samplerMask_; } // GL bindings the shader samples

  private:
    GLuint Compile(const std::string& source);

    GLenum stage_;
    std::vector<DWORD> blob_;
    std::string source_, comparisonSource_, color0Name_;
    GLuint program_ = 0, comparisonProgram_ = 0;
    bool hasComparison_ = false;
    uint32_t comparisonMask_ = 0;
    uint32_t globalsSize_ = 0;
    uint32_t samplerMask_ = 0;
    std::vector<Varying> inputs_, outputs_;
};

class VertexShaderImpl final : public IDirect3DVertexShader9, public ShaderBase {
  public:
    explicit VertexShaderImpl(Device* device) : ShaderBase(device, GL_VERTEX_SHADER) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return AddPublic(); }
    ULONG Release() override { return ReleasePublic(); }
    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override;
    HRESULT GetFunction(void* pData, UINT* pSizeOfData) override { return Function(pData, pSizeOfData); }
};

class PixelShaderImpl final : public IDirect3DPixelShader9, public ShaderBase {
  public:
    explicit PixelShaderImpl(Device* device) : ShaderBase(device, GL_FRAGMENT_SHADER) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return AddPublic(); }
    ULONG Release() override { return ReleasePublic(); }
    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override;
    HRESULT GetFunction(void* pData, UINT* pSizeOfData) override { return Function(pData, pSizeOfData); }
};

// Uniform block binding points.
enum : GLuint {
    kVertexGlobalsBinding = 0,
    kPixelGlobalsBinding = 1,
    kDeviceStateBinding = 2,
};

// The device's own uniform block, shared by every program it builds.
struct DeviceStateBlock {
    float halfPixel[4];     // pixel-centre offset in clip units (x, y)
    float screen[4];        // pre-transformed: 2/W, -2/H, viewport x, viewport y
    float depth[4];         // pre-transformed z: 1/(MaxZ-MinZ), MinZ
    float alphaTest[4];     // D3DCMPFUNC, reference 0..255, enabled
    float textureFactor[4]; // D3DRS_TEXTUREFACTOR
    float stageConstant[8][4];
    float worldViewProj[16]; // D3D row-major world * view * projection
};
static_assert(sizeof(DeviceStateBlock) == 272, "std140 layout of GlimmerDeviceState");

// GLSL declaration of the block above (shared by every generated stage and the epilogues).
extern const char* const kDeviceStateGlsl;

// Compiles a separable program; 0 with the log on stderr on failure.
GLuint CompileProgram(GLenum stage, const std::string& source, const char* what);

// Fixed-function stages (d3d9_fixed_function.cpp).
struct FixedVertexKey {
    bool pretransformed = false;
    std::vector<Varying> inputs;  // what the declaration provides (by location)
    std::vector<Varying> outputs; // what the pixel stage reads
    bool operator==(const FixedVertexKey&) const = default;
};
std::string FixedVertexSource(const FixedVertexKey& key);

struct FixedStage {
    DWORD colorOp, colorArg1, colorArg2, colorArg0;
    DWORD alphaOp, alphaArg1, alphaArg2, alphaArg0;
    DWORD resultArg, texCoordIndex;
    uint8_t textureType; // 0 none, 1 2D, 2 cube, 3 volume
};
struct FixedPixelKey {
    std::vector<FixedStage> stages; // up to the first disabled stage
    std::vector<Varying> inputs;    // what the vertex stage writes
    bool specular = false;
};
// Empty string (and an error code in *error) when a stage uses an operation the layer lacks.
std::string FixedPixelSource(const FixedPixelKey& key, HRESULT* error);
std::string FixedPixelKeyString(const FixedPixelKey& key);

// The standard outputs of the fixed-function vertex stage.
std::vector<Varying> FixedVertexOutputs();

} // namespace d3d9
