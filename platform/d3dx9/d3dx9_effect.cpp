// ID3DXEffect on the GL device: parameters in a CPU copy, shader objects
// created at the first use of a pass, pass states applied through the state
// manager (or the device), shader constants uploaded when dirty.
#include <d3dx9effect.h>

#include "d3dx9_effect_build.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <mutex>

namespace {

using glimmer::fx::BaseType;
using glimmer::fx::CompiledEffect;
using glimmer::fx::Parameter;
using glimmer::fx::StateKind;

// CPU copy of one parameter. values holds every element of a numeric parameter as floats, with
// bool and int values stored converted; version grows on each write, so a shader slot can tell
// from the sum of its parameters' versions whether its constants must be packed again.
struct ParamValue {
    const Parameter* desc = nullptr;
    std::vector<float> values;                    // numeric values, HLSL order
    std::vector<IDirect3DBaseTexture9*> textures; // texture parameters (one reference each)
    uint64_t version = 1;
};

// One shader of the compiled effect and the device object made from it on first use. constants is
// sized in whole 16-byte registers: a 20-byte $Global gives (20 + 15) / 16 * 4 = 8 words, that is
// two registers.
struct ShaderSlot {
    std::shared_ptr<const glimmer::hlsl::CompiledShader> compiled;
    IUnknown* object = nullptr;      // IDirect3DVertexShader9 / IDirect3DPixelShader9
    std::vector<uint32_t> constants; // $Global bytes as 32-bit words
    std::vector<int> memberParam;    // uniform member -> parameter index (-1: none)
    uint64_t uploadedVersion = 0;    // sum of parameter versions last uploaded
    // Set once creation fails, so EnsureShader returns false at once instead of asking the device
    // to compile again for every pass.
    bool failed = false;
    // Compared word by word in FindSharedShader to find an identical shader object in another live
    // effect.
    std::vector<DWORD> blob; // what the object was created from
};

// Device values captured by Begin and written back by End. Each list holds a given state at most
// once, so the value restored is the one the device had before the first pass; textures and
// shaders keep the reference the device getters added until Restore releases it.
struct SavedState {
    std::vector<std::pair<DWORD, DWORD>> render;          // state, value
    std::vector<std::tuple<DWORD, DWORD, DWORD>> sampler; // sampler, state, value
    std::vector<std::tuple<DWORD, DWORD, DWORD>> stage;   // texture stage, state, value
    std::vector<std::pair<DWORD, IDirect3DBaseTexture9*>> textures;
    bool shaders = false;
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
};

class Effect;

// Live effects, so that effects on the same device can share shader objects
// made from identical blobs (the twelve variants of one effect file mostly
// translate to the same GLSL), and the device compiles each only once.
std::mutex g_liveMutex;
// Guarded by g_liveMutex; an effect is added at the end of its constructor and removed at the
// start of its destructor.
std::vector<Effect*> g_liveEffects;

class Effect final : public ID3DXEffect {
  public:
    // Builds one ParamValue per parameter, padding numeric defaults with zeros up to the full size
    // and giving texture parameters one empty slot per element, then sizes the handle array and
    // gives each shader a zeroed constant buffer and a member-to-parameter map. The first
    // technique becomes current, and the effect joins the live list only after all of this is
    // built.
    Effect(IDirect3DDevice9* device, std::unique_ptr<CompiledEffect> fx)
        : device_(device), fx_(std::move(fx)) {
        device_->AddRef();
        for (const auto& p : fx_->desc.params) {
            ParamValue v;
            v.desc = &p;
            if (glimmer::fx::IsNumericType(p.type)) {
                v.values = p.values;
                v.values.resize(static_cast<size_t>(p.Count() * p.FloatsPerElement()), 0.0f);
            }
            if (glimmer::fx::IsTextureType(p.type)) v.textures.assign(p.Count(), nullptr);
            params_.push_back(std::move(v));
        }
        // Counts handle slots in the order described at handles_: two parameters with one
        // annotation each plus one technique with one annotation and two passes without
        // annotations gives 2 + 2 + (1 + 1 + 2) = 8 slots.
        size_t count = params_.size();
        for (const auto& p : fx_->desc.params)
            count += p.annotations.size();
        for (const auto& t : fx_->desc.techniques) {
            count += 1 + t.annotations.size() + t.passes.size();
            for (const auto& pass : t.passes)
                count += pass.annotations.size();
        }
        // The extra slot keeps the array non-empty even for an effect with no parameters or
        // techniques; IsHandle leaves it out, so it is never a valid handle.
        handles_.assign(count + 1, 0);
        for (const auto& s : fx_->shaders) {
            ShaderSlot slot;
            slot.compiled = s;
            slot.constants.assign((s->globalsSize + 15) / 16 * 4, 0);
            for (const auto& u : s->uniforms)
                slot.memberParam.push_back(FindParam(u.name));
            shaders_.push_back(std::move(slot));
        }
        if (!fx_->desc.techniques.empty()) technique_ = 0;
        std::lock_guard<std::mutex> lock(g_liveMutex);
        g_liveEffects.push_back(this);
    }

    // Leaves the live list first, under the lock, so FindSharedShader in another effect cannot
    // pick up this effect's shader objects while they are released. A shared object carries one
    // reference per slot that holds it, so releasing here leaves other effects' copies usable.
    ~Effect() override {
        {
            std::lock_guard<std::mutex> lock(g_liveMutex);
            std::erase(g_liveEffects, this);
        }
        for (auto& p : params_)
            for (auto* t : p.textures)
                if (t) t->Release();
        for (auto& s : shaders_)
            if (s.object) s.object->Release();
        if (manager_) manager_->Release();
        device_->Release();
    }

    // IUnknown
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        // The effect is returned for IUnknown and ID3DXEffect alike, with a reference added the
        // caller must release.
        if (riid == IID_IUnknown || riid == IID_ID3DXEffect) {
            *ppv = this;
            AddRef();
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

    // --- handles -----------------------------------------------------------
    D3DXHANDLE Handle(size_t slot) const { return &handles_[slot]; }
    // Pointer range check that lets a D3DXHANDLE be either one of these addresses or a name
    // string; the spare last slot falls outside the range.
    bool IsHandle(D3DXHANDLE h) const {
        return h >= handles_.data() && h < handles_.data() + handles_.size() - 1;
    }
    // Parameters occupy the first slots, so a parameter's index is its slot.
    size_t ParamSlot(size_t i) const { return i; }
    // First annotation slot of a parameter: all parameter slots, then the annotations of earlier
    // parameters. Called with params_.size() it gives the slot where the techniques begin.
    size_t AnnotationBase(size_t param) const {
        size_t base = params_.size();
        for (size_t i = 0; i < param; ++i)
            base += fx_->desc.params[i].annotations.size();
        return base;
    }
    // Each earlier technique takes one slot for itself, one per annotation, one per pass and one
    // per pass annotation; the result is recomputed on every call, so look-ups cost time linear in
    // the effect's size.
    size_t TechniqueSlot(size_t t) const {
        size_t base = AnnotationBase(params_.size());
        for (size_t i = 0; i < t; ++i) {
            const auto& tech = fx_->desc.techniques[i];
            base += 1 + tech.annotations.size() + tech.passes.size();
            for (const auto& p : tech.passes)
                base += p.annotations.size();
        }
        return base;
    }
    // After the technique's slot and its annotations, each earlier pass takes one slot plus its
    // annotations: a technique at slot 10 with one annotation puts pass 0 at 12, and if pass 0 has
    // two annotations, pass 1 at 15.
    size_t PassSlot(size_t t, size_t p) const {
        const auto& tech = fx_->desc.techniques[t];
        size_t base = TechniqueSlot(t) + 1 + tech.annotations.size();
        for (size_t i = 0; i < p; ++i)
            base += 1 + tech.passes[i].annotations.size();
        return base;
    }

    // Linear, case-sensitive search; the first parameter with the name wins.
    int FindParam(const std::string& name) const {
        for (size_t i = 0; i < params_.size(); ++i)
            if (params_[i].desc->name == name) return static_cast<int>(i);
        return -1;
    }
    // Parameter index of a handle or name; -1 when it names no parameter.
    int ResolveParam(D3DXHANDLE h) const {
        if (!h) return -1;
        if (IsHandle(h)) {
            size_t slot = static_cast<size_t>(h - handles_.data());
            return slot < params_.size() ? static_cast<int>(slot) : -1;
        }
        return FindParam(h);
    }
    // A handle must equal a technique's slot exactly; a string is compared with each technique
    // name, the first match winning.
    int ResolveTechnique(D3DXHANDLE h) const {
        if (!h) return -1;
        for (size_t t = 0; t < fx_->desc.techniques.size(); ++t) {
            if (IsHandle(h) ? h == Handle(TechniqueSlot(t)) : fx_->desc.techniques[t].name == h)
                return static_cast<int>(t);
        }
        return -1;
    }
    // Annotation lists of any object handle.
    const std::vector<Parameter>* ResolveAnnotated(D3DXHANDLE h, size_t& base) const {
        int p = ResolveParam(h);
        if (p >= 0) {
            base = AnnotationBase(p);
            return &fx_->desc.params[p].annotations;
        }
        int t = ResolveTechnique(h);
        if (t >= 0) {
            base = TechniqueSlot(t) + 1;
            return &fx_->desc.techniques[t].annotations;
        }
        if (IsHandle(h))
            for (size_t ti = 0; ti < fx_->desc.techniques.size(); ++ti)
                for (size_t pi = 0; pi < fx_->desc.techniques[ti].passes.size(); ++pi)
                    if (h == Handle(PassSlot(ti, pi))) {
                        base = PassSlot(ti, pi) + 1;
                        return &fx_->desc.techniques[ti].passes[pi].annotations;
                    }
        return nullptr;
    }
    // Range search over every object's annotation block; only handles are accepted, since
    // annotation names are not unique across objects.
    const Parameter* ResolveAnnotation(D3DXHANDLE h) const {
        if (!IsHandle(h)) return nullptr;
        size_t slot = static_cast<size_t>(h - handles_.data());
        for (size_t p = 0; p < params_.size(); ++p) {
            size_t base = AnnotationBase(p);
            const auto& a = fx_->desc.params[p].annotations;
            if (slot >= base && slot < base + a.size()) return &a[slot - base];
        }
        for (size_t t = 0; t < fx_->desc.techniques.size(); ++t) {
            const auto& tech = fx_->desc.techniques[t];
            size_t base = TechniqueSlot(t) + 1;
            if (slot >= base && slot < base + tech.annotations.size()) return &tech.annotations[slot - base];
            for (size_t p = 0; p < tech.passes.size(); ++p) {
                base = PassSlot(t, p) + 1;
                const auto& a = tech.passes[p].annotations;
                if (slot >= base && slot < base + a.size()) return &a[slot - base];
            }
        }
        return nullptr;
    }

    // --- descriptions and look-ups -------------------------------------------
    static D3DXPARAMETER_TYPE TypeOf(BaseType t) {
        switch (t) {
        case BaseType::Bool:
            return D3DXPT_BOOL;
        case BaseType::Int:
            return D3DXPT_INT;
        case BaseType::Float:
            return D3DXPT_FLOAT;
        case BaseType::String:
            return D3DXPT_STRING;
        case BaseType::Texture:
            return D3DXPT_TEXTURE;
        case BaseType::Texture1D:
            return D3DXPT_TEXTURE1D;
        case BaseType::Texture2D:
            return D3DXPT_TEXTURE2D;
        case BaseType::Texture3D:
            return D3DXPT_TEXTURE3D;
        case BaseType::TextureCube:
            return D3DXPT_TEXTURECUBE;
        case BaseType::Sampler:
            return D3DXPT_SAMPLER;
        case BaseType::Sampler1D:
            return D3DXPT_SAMPLER1D;
        case BaseType::Sampler2D:
            return D3DXPT_SAMPLER2D;
        case BaseType::Sampler3D:
            return D3DXPT_SAMPLER3D;
        case BaseType::SamplerCube:
            return D3DXPT_SAMPLERCUBE;
        case BaseType::VertexShader:
            return D3DXPT_VERTEXSHADER;
        case BaseType::PixelShader:
            return D3DXPT_PIXELSHADER;
        default:
            return D3DXPT_VOID;
        }
    }
    // Name, Semantic and the string pointers stay valid while the effect lives, since they point
    // into the compiled effect. Bytes counts four per float for numeric parameters, so Count() 2
    // and FloatsPerElement() 16 give 128, and one pointer per element for object parameters.
    static void Describe(const Parameter& p, D3DXPARAMETER_DESC* d) {
        d->Name = p.name.c_str();
        d->Semantic = p.semantic.empty() ? nullptr : p.semantic.c_str();
        bool numeric = glimmer::fx::IsNumericType(p.type);
        d->Class = !numeric     ? D3DXPC_OBJECT
                   : p.isMatrix ? (p.rowMajor ? D3DXPC_MATRIX_ROWS : D3DXPC_MATRIX_COLUMNS)
                   : p.cols > 1 ? D3DXPC_VECTOR
                                : D3DXPC_SCALAR;
        d->Type = TypeOf(p.type);
        d->Rows = numeric ? p.rows : 0;
        d->Columns = numeric ? p.cols : 0;
        d->Elements = p.elements;
        d->Annotations = static_cast<UINT>(p.annotations.size());
        d->StructMembers = 0;
        d->Flags = 0;
        d->Bytes = numeric ? p.Count() * p.FloatsPerElement() * 4 : p.Count() * sizeof(void*);
    }

    // Falls back to annotation handles, so GetAnnotation results can be described as well as
    // parameters.
    HRESULT GetParameterDesc(D3DXHANDLE h, D3DXPARAMETER_DESC* d) override {
        if (!d) return D3DERR_INVALIDCALL;
        int p = ResolveParam(h);
        if (p >= 0) {
            Describe(*params_[p].desc, d);
            return S_OK;
        }
        if (const Parameter* a = ResolveAnnotation(h)) {
            Describe(*a, d);
            return S_OK;
        }
        return D3DERR_INVALIDCALL;
    }
    HRESULT GetTechniqueDesc(D3DXHANDLE h, D3DXTECHNIQUE_DESC* d) override {
        int t = ResolveTechnique(h);
        if (t < 0 || !d) return D3DERR_INVALIDCALL;
        const auto& tech = fx_->desc.techniques[t];
        d->Name = tech.name.c_str();
        d->Passes = static_cast<UINT>(tech.passes.size());
        d->Annotations = static_cast<UINT>(tech.annotations.size());
        return S_OK;
    }
    HRESULT GetPassDesc(D3DXHANDLE h, D3DXPASS_DESC* d) override {
        // Only pass handles are accepted; the shader function pointers are left null.
        if (!d || !IsHandle(h)) return D3DERR_INVALIDCALL;
        for (size_t t = 0; t < fx_->desc.techniques.size(); ++t)
            for (size_t p = 0; p < fx_->desc.techniques[t].passes.size(); ++p)
                if (h == Handle(PassSlot(t, p))) {
                    const auto& pass = fx_->desc.techniques[t].passes[p];
                    d->Name = pass.name.c_str();
                    d->Annotations = static_cast<UINT>(pass.annotations.size());
                    d->pVertexShaderFunction = nullptr;
                    d->pPixelShaderFunction = nullptr;
                    return S_OK;
                }
        return D3DERR_INVALIDCALL;
    }
    // Only top-level parameters exist, so any non-null parent yields null.
    D3DXHANDLE GetParameter(D3DXHANDLE parent, UINT index) override {
        if (parent || index >= params_.size()) return nullptr;
        return Handle(ParamSlot(index));
    }
    D3DXHANDLE GetParameterByName(D3DXHANDLE parent, LPCSTR name) override {
        if (parent || !name) return nullptr;
        int p = FindParam(name);
        return p < 0 ? nullptr : Handle(ParamSlot(p));
    }
    // Compares semantics without regard to case and returns the first match.
    D3DXHANDLE GetParameterBySemantic(D3DXHANDLE parent, LPCSTR semantic) override {
        if (parent || !semantic) return nullptr;
        for (size_t i = 0; i < params_.size(); ++i)
            if (strcasecmp(params_[i].desc->semantic.c_str(), semantic) == 0) return Handle(i);
        return nullptr;
    }
    D3DXHANDLE GetParameterElement(D3DXHANDLE, UINT) override {
        // Element handles of array parameters are not provided.
        return nullptr;
    }
    // object may be a parameter, technique or pass; the handle returned is an annotation slot,
    // readable through GetParameterDesc and GetString.
    D3DXHANDLE GetAnnotation(D3DXHANDLE object, UINT index) override {
        size_t base = 0;
        const auto* list = ResolveAnnotated(object, base);
        if (!list || index >= list->size()) return nullptr;
        return Handle(base + index);
    }
    D3DXHANDLE GetAnnotationByName(D3DXHANDLE object, LPCSTR name) override {
        size_t base = 0;
        const auto* list = ResolveAnnotated(object, base);
        if (!list || !name) return nullptr;
        for (size_t i = 0; i < list->size(); ++i)
            if ((*list)[i].name == name) return Handle(base + i);
        return nullptr;
    }
    D3DXHANDLE GetTechnique(UINT index) override {
        return index < fx_->desc.techniques.size() ? Handle(TechniqueSlot(index)) : nullptr;
    }
    D3DXHANDLE GetTechniqueByName(LPCSTR name) override {
        if (!name) return nullptr;
        for (size_t t = 0; t < fx_->desc.techniques.size(); ++t)
            if (fx_->desc.techniques[t].name == name) return Handle(TechniqueSlot(t));
        return nullptr;
    }
    // tech may be a technique handle or its name; the pass handle is a slot inside that
    // technique's block.
    D3DXHANDLE GetPass(D3DXHANDLE tech, UINT index) override {
        int t = ResolveTechnique(tech);
        if (t < 0 || index >= fx_->desc.techniques[t].passes.size()) return nullptr;
        return Handle(PassSlot(t, index));
    }
    D3DXHANDLE GetPassByName(D3DXHANDLE tech, LPCSTR name) override {
        int t = ResolveTechnique(tech);
        if (t < 0 || !name) return nullptr;
        const auto& passes = fx_->desc.techniques[t].passes;
        for (size_t p = 0; p < passes.size(); ++p)
            if (passes[p].name == name) return Handle(PassSlot(t, p));
        return nullptr;
    }

    // --- values ----------------------------------------------------------------
    ParamValue* Numeric(D3DXHANDLE h) {
        int p = ResolveParam(h);
        if (p < 0 || !glimmer::fx::IsNumericType(params_[p].desc->type)) return nullptr;
        return &params_[p];
    }
    // The new version reaches the GPU at the next Upload whose version sum differs from the one
    // last uploaded.
    void Touch(ParamValue& v) { ++v.version; }

    // Texture parameters read a pointer from data and go through SetTexture. Numeric ones take at
    // most bytes / 4 words, copied bit for bit for Float and otherwise converted from int32, so an
    // int 3 becomes 3.0f; extra bytes are ignored and a short buffer leaves the tail unchanged.
    HRESULT SetValue(D3DXHANDLE h, LPCVOID data, UINT bytes) override {
        if (!data) return D3DERR_INVALIDCALL;
        int p = ResolveParam(h);
        if (p < 0) return D3DERR_INVALIDCALL;
        ParamValue& v = params_[p];
        if (glimmer::fx::IsTextureType(v.desc->type)) {
            if (bytes < sizeof(void*)) return D3DERR_INVALIDCALL;
            IDirect3DBaseTexture9* t = nullptr;
            std::memcpy(&t, data, sizeof(t));
            return SetTexture(h, t);
        }
        if (!glimmer::fx::IsNumericType(v.desc->type)) return D3DERR_INVALIDCALL;
        size_t n = std::min<size_t>(bytes / 4, v.values.size());
        const auto* src = static_cast<const uint32_t*>(data);
        for (size_t i = 0; i < n; ++i) {
            if (v.desc->type == BaseType::Float)
                std::memcpy(&v.values[i], &src[i], 4);
            else
                v.values[i] = static_cast<float>(static_cast<int32_t>(src[i]));
        }
        Touch(v);
        return S_OK;
    }
    // Mirrors SetValue: float bits are copied and other types are truncated back to int32, writing
    // at most bytes / 4 words.
    HRESULT GetValue(D3DXHANDLE h, LPVOID data, UINT bytes) override {
        if (!data) return D3DERR_INVALIDCALL;
        ParamValue* v = Numeric(h);
        if (!v) return D3DERR_INVALIDCALL;
        size_t n = std::min<size_t>(bytes / 4, v->values.size());
        auto* dst = static_cast<uint32_t*>(data);
        for (size_t i = 0; i < n; ++i) {
            if (v->desc->type == BaseType::Float)
                std::memcpy(&dst[i], &v->values[i], 4);
            else
                dst[i] = static_cast<uint32_t>(static_cast<int32_t>(v->values[i]));
        }
        return S_OK;
    }
    // Goes through the scalar form of SetFloatArray, which writes only the first element and
    // normalises bool parameters.
    HRESULT SetBool(D3DXHANDLE h, BOOL b) override { return SetFloatArray(h, nullptr, 0, b ? 1.0f : 0.0f); }
    HRESULT GetBool(D3DXHANDLE h, BOOL* pb) override {
        ParamValue* v = Numeric(h);
        if (!v || !pb) return D3DERR_INVALIDCALL;
        *pb = v->values[0] != 0.0f;
        return S_OK;
    }
    HRESULT SetInt(D3DXHANDLE h, INT n) override {
        return SetFloatArray(h, nullptr, 0, static_cast<float>(n));
    }
    HRESULT GetInt(D3DXHANDLE h, INT* pn) override {
        ParamValue* v = Numeric(h);
        if (!v || !pn) return D3DERR_INVALIDCALL;
        *pn = static_cast<INT>(v->values[0]);
        return S_OK;
    }
    HRESULT SetFloat(D3DXHANDLE h, FLOAT f) override { return SetFloatArray(h, nullptr, 0, f); }
    HRESULT GetFloat(D3DXHANDLE h, FLOAT* pf) override {
        ParamValue* v = Numeric(h);
        if (!v || !pf) return D3DERR_INVALIDCALL;
        *pf = v->values[0];
        return S_OK;
    }
    // Writes `count` floats (or one scalar when `f` is null) into the value.
    HRESULT SetFloatArray(D3DXHANDLE h, const FLOAT* f, UINT count, float scalar) {
        ParamValue* v = Numeric(h);
        if (!v) return D3DERR_INVALIDCALL;
        if (!f) {
            v->values[0] = scalar;
        } else {
            size_t n = std::min<size_t>(count, v->values.size());
            std::memcpy(v->values.data(), f, n * 4);
        }
        if (v->desc->type == BaseType::Bool)
            for (auto& x : v->values)
                x = x != 0.0f ? 1.0f : 0.0f;
        Touch(*v);
        return S_OK;
    }
    // A null array is rejected here because null selects the scalar path of the private overload.
    HRESULT SetFloatArray(D3DXHANDLE h, const FLOAT* f, UINT count) override {
        if (!f) return D3DERR_INVALIDCALL;
        return SetFloatArray(h, f, count, 0.0f);
    }
    HRESULT GetFloatArray(D3DXHANDLE h, FLOAT* f, UINT count) override {
        ParamValue* v = Numeric(h);
        if (!v || !f) return D3DERR_INVALIDCALL;
        size_t n = std::min<size_t>(count, v->values.size());
        std::memcpy(f, v->values.data(), n * 4);
        return S_OK;
    }
    // Vectors fill the first columns of each element (a float3 takes x, y, z).
    HRESULT SetVectorArray(D3DXHANDLE h, const D3DXVECTOR4* vec, UINT count) override {
        ParamValue* v = Numeric(h);
        if (!v || !vec || v->desc->isMatrix) return D3DERR_INVALIDCALL;
        const auto* src = reinterpret_cast<const float*>(vec);
        int cols = v->desc->cols;
        size_t elements = std::min<size_t>(count, static_cast<size_t>(v->desc->Count()));
        for (size_t e = 0; e < elements; ++e)
            for (int c = 0; c < cols; ++c)
                v->values[e * cols + c] = src[e * 4 + c];
        Touch(*v);
        return S_OK;
    }
    HRESULT SetVector(D3DXHANDLE h, const D3DXVECTOR4* vec) override { return SetVectorArray(h, vec, 1); }
    // Columns the parameter lacks are written as 0, so a float2 comes back as (x, y, 0, 0).
    HRESULT GetVectorArray(D3DXHANDLE h, D3DXVECTOR4* vec, UINT count) override {
        ParamValue* v = Numeric(h);
        if (!v || !vec || v->desc->isMatrix) return D3DERR_INVALIDCALL;
        auto* dst = reinterpret_cast<float*>(vec);
        int cols = v->desc->cols;
        size_t elements = std::min<size_t>(count, static_cast<size_t>(v->desc->Count()));
        for (size_t e = 0; e < elements; ++e)
            for (int c = 0; c < 4; ++c)
                dst[e * 4 + c] = c < cols ? v->values[e * cols + c] : 0.0f;
        return S_OK;
    }
    HRESULT GetVector(D3DXHANDLE h, D3DXVECTOR4* vec) override { return GetVectorArray(h, vec, 1); }
    // D3DX matrices are 4x4 row-major; an RxC parameter takes the top-left
    // block.
    HRESULT SetMatrixArray(D3DXHANDLE h, const D3DXMATRIX* m, UINT count) override {
        ParamValue* v = Numeric(h);
        if (!v || !m) return D3DERR_INVALIDCALL;
        const auto* src = reinterpret_cast<const float*>(m);
        int rows = v->desc->rows, cols = v->desc->cols;
        size_t elements = std::min<size_t>(count, static_cast<size_t>(v->desc->Count()));
        for (size_t e = 0; e < elements; ++e)
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < cols; ++c)
                    v->values[e * rows * cols + r * cols + c] = src[e * 16 + r * 4 + c];
        Touch(*v);
        return S_OK;
    }
    HRESULT SetMatrix(D3DXHANDLE h, const D3DXMATRIX* m) override { return SetMatrixArray(h, m, 1); }
    // Reads element 0 only and fills the rest with zeros, so a 3x3 parameter returns a zero fourth
    // row and column, including the bottom-right entry.
    HRESULT GetMatrix(D3DXHANDLE h, D3DXMATRIX* m) override {
        ParamValue* v = Numeric(h);
        if (!v || !m) return D3DERR_INVALIDCALL;
        auto* dst = reinterpret_cast<float*>(m);
        int rows = v->desc->rows, cols = v->desc->cols;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                dst[r * 4 + c] = (r < rows && c < cols) ? v->values[r * cols + c] : 0.0f;
        return S_OK;
    }
    // Works for string parameters and string annotations; the pointer refers into the compiled
    // effect and must not be freed.
    HRESULT GetString(D3DXHANDLE h, LPCSTR* s) override {
        if (!s) return D3DERR_INVALIDCALL;
        int p = ResolveParam(h);
        const Parameter* desc = p >= 0 ? params_[p].desc : ResolveAnnotation(h);
        if (!desc || desc->type != BaseType::String) return D3DERR_INVALIDCALL;
        *s = desc->stringValue.c_str();
        return S_OK;
    }
    // Sets the first texture slot only. The new texture is referenced before the old one is
    // released, so setting the same texture twice cannot drop its last reference. texturesDirty_
    // makes the next CommitChanges rebind sampler textures.
    HRESULT SetTexture(D3DXHANDLE h, LPDIRECT3DBASETEXTURE9 t) override {
        int p = ResolveParam(h);
        if (p < 0 || !glimmer::fx::IsTextureType(params_[p].desc->type)) return D3DERR_INVALIDCALL;
        ParamValue& v = params_[p];
        if (t) t->AddRef();
        if (v.textures[0]) v.textures[0]->Release();
        v.textures[0] = t;
        Touch(v);
        texturesDirty_ = true;
        return S_OK;
    }
    // The texture is returned with a reference added, which the caller must release.
    HRESULT GetTexture(D3DXHANDLE h, LPDIRECT3DBASETEXTURE9* t) override {
        int p = ResolveParam(h);
        if (p < 0 || !t || !glimmer::fx::IsTextureType(params_[p].desc->type)) return D3DERR_INVALIDCALL;
        *t = params_[p].textures[0];
        if (*t) (*t)->AddRef();
        return S_OK;
    }

    // --- rendering ---------------------------------------------------------------
    HRESULT GetDevice(LPDIRECT3DDEVICE9* d) override {
        if (!d) return D3DERR_INVALIDCALL;
        *d = device_;
        device_->AddRef();
        return S_OK;
    }
    // Referencing the new manager before releasing the old keeps a manager alive when it is
    // installed again.
    HRESULT SetStateManager(LPD3DXEFFECTSTATEMANAGER m) override {
        if (m) m->AddRef();
        if (manager_) manager_->Release();
        manager_ = m;
        return S_OK;
    }
    HRESULT GetStateManager(LPD3DXEFFECTSTATEMANAGER* m) override {
        if (!m) return D3DERR_INVALIDCALL;
        *m = manager_;
        if (manager_) manager_->AddRef();
        return S_OK;
    }
    HRESULT SetTechnique(D3DXHANDLE h) override {
        int t = ResolveTechnique(h);
        if (t < 0) return D3DERR_INVALIDCALL;
        technique_ = t;
        return S_OK;
    }
    D3DXHANDLE GetCurrentTechnique() override {
        return technique_ < 0 ? nullptr : Handle(TechniqueSlot(technique_));
    }
    // Compares only the low 16 bits of the version tokens, where the major and minor version live,
    // so vertex and pixel prefixes do not matter: ps_3_0 needs 0x0300 there. Each shader object is
    // also created now, so compile failures surface here.
    HRESULT ValidateTechnique(D3DXHANDLE h) override {
        int t = ResolveTechnique(h);
        if (t < 0) return D3DERR_INVALIDCALL;
        D3DCAPS9 caps;
        if (FAILED(device_->GetDeviceCaps(&caps))) return E_FAIL;
        for (const auto& pass : fx_->passes[t]) {
            for (int index : {pass.vertex, pass.pixel}) {
                if (index < 0) continue;
                const auto& prof = shaders_[index].compiled->profile;
                bool vertex = shaders_[index].compiled->stage == glimmer::hlsl::Stage::Vertex;
                DWORD have = vertex ? caps.VertexShaderVersion : caps.PixelShaderVersion;
                DWORD need =
                    vertex ? D3DVS_VERSION(prof.major, prof.minor) : D3DPS_VERSION(prof.major, prof.minor);
                if ((have & 0xFFFF) < (need & 0xFFFF)) return E_FAIL;
                if (!EnsureShader(index)) return E_FAIL;
            }
        }
        return S_OK;
    }

    // Saves device state unless D3DXFX_DONOTSAVESTATE is set, and keeps the flags so End knows
    // whether to restore; a second Begin before End is refused.
    HRESULT Begin(UINT* passes, DWORD flags) override {
        if (technique_ < 0 || inBegin_) return D3DERR_INVALIDCALL;
        inBegin_ = true;
        beginFlags_ = flags;
        saved_ = SavedState();
        if (!(flags & D3DXFX_DONOTSAVESTATE)) Save(flags);
        if (passes) *passes = static_cast<UINT>(fx_->desc.techniques[technique_].passes.size());
        return S_OK;
    }
    // Needs an open Begin and no open pass; the full apply sets pass states, samplers and all
    // constants.
    HRESULT BeginPass(UINT pass) override {
        if (!inBegin_ || pass_ >= 0 || pass >= fx_->desc.techniques[technique_].passes.size())
            return D3DERR_INVALIDCALL;
        pass_ = static_cast<int>(pass);
        return ApplyPass(true);
    }
    // Re-applies only what can change between draws: sampler textures when a texture was set, and
    // constants whose parameter versions moved.
    HRESULT CommitChanges() override {
        if (pass_ < 0) return D3DERR_INVALIDCALL;
        return ApplyPass(false);
    }
    // Nothing is restored here; saved state comes back only at End.
    HRESULT EndPass() override {
        if (pass_ < 0) return D3DERR_INVALIDCALL;
        pass_ = -1;
        return S_OK;
    }
    // Closes any pass left open, then restores what Begin saved.
    HRESULT End() override {
        if (!inBegin_) return D3DERR_INVALIDCALL;
        pass_ = -1;
        inBegin_ = false;
        if (!(beginFlags_ & D3DXFX_DONOTSAVESTATE)) Restore();
        return S_OK;
    }

  private:
    // Through the state manager when one is installed, else the device.
    HRESULT RS(DWORD s, DWORD v) {
        auto st = static_cast<D3DRENDERSTATETYPE>(s);
        return manager_ ? manager_->SetRenderState(st, v) : device_->SetRenderState(st, v);
    }
    HRESULT SS(DWORD n, DWORD s, DWORD v) {
        auto st = static_cast<D3DSAMPLERSTATETYPE>(s);
        return manager_ ? manager_->SetSamplerState(n, st, v) : device_->SetSamplerState(n, st, v);
    }
    HRESULT TSS(DWORD n, DWORD s, DWORD v) {
        auto st = static_cast<D3DTEXTURESTAGESTATETYPE>(s);
        return manager_ ? manager_->SetTextureStageState(n, st, v) : device_->SetTextureStageState(n, st, v);
    }
    HRESULT TX(DWORD n, IDirect3DBaseTexture9* t) {
        return manager_ ? manager_->SetTexture(n, t) : device_->SetTexture(n, t);
    }
    HRESULT VS(IDirect3DVertexShader9* s) {
        return manager_ ? manager_->SetVertexShader(s) : device_->SetVertexShader(s);
    }
    HRESULT PS(IDirect3DPixelShader9* s) {
        return manager_ ? manager_->SetPixelShader(s) : device_->SetPixelShader(s);
    }
    HRESULT VSConst(const float* f, UINT n) {
        return manager_ ? manager_->SetVertexShaderConstantF(0, f, n)
                        : device_->SetVertexShaderConstantF(0, f, n);
    }
    HRESULT PSConst(const float* f, UINT n) {
        return manager_ ? manager_->SetPixelShaderConstantF(0, f, n)
                        : device_->SetPixelShaderConstantF(0, f, n);
    }

    // Created lazily on first use. An identical object from another live effect on the same device
    // is reused before the device is asked to compile, and a failure is remembered for later
    // calls.
    bool EnsureShader(int index) {
        ShaderSlot& s = shaders_[index];
        if (s.object) return true;
        if (s.failed) return false;
        std::vector<DWORD> blob = glimmer::hlsl::MakeShaderBlob(*s.compiled);
        if (IUnknown* shared = FindSharedShader(blob)) {
            s.object = shared;
            s.blob = std::move(blob);
            return true;
        }
        HRESULT hr;
        if (s.compiled->stage == glimmer::hlsl::Stage::Vertex) {
            IDirect3DVertexShader9* vs = nullptr;
            hr = device_->CreateVertexShader(blob.data(), &vs);
            s.object = vs;
        } else {
            IDirect3DPixelShader9* ps = nullptr;
            hr = device_->CreatePixelShader(blob.data(), &ps);
            s.object = ps;
        }
        // A null object with a success code counts as failure too, so s.object is never left
        // pointing at nothing while failed stays unset.
        if (FAILED(hr) || !s.object) {
            s.object = nullptr;
            s.failed = true;
            return false;
        }
        s.blob = std::move(blob);
        return true;
    }

    // A shader object of a live effect on this device made from the same
    // blob, with a reference added; null when there is none.
    IUnknown* FindSharedShader(const std::vector<DWORD>& blob) {
        std::lock_guard<std::mutex> lock(g_liveMutex);
        for (Effect* e : g_liveEffects) {
            if (e == this || e->device_ != device_) continue;
            for (const ShaderSlot& other : e->shaders_)
                if (other.object && other.blob == blob) {
                    other.object->AddRef();
                    return other.object;
                }
        }
        return nullptr;
    }

    // Packs the parameters a shader reads into its constant registers.
    void Pack(ShaderSlot& s) {
        const auto& members = s.compiled->uniforms;
        for (size_t m = 0; m < members.size(); ++m) {
            int p = s.memberParam[m];
            if (p < 0) continue;
            const auto& u = members[m];
            const ParamValue& v = params_[p];
            const Parameter& d = *v.desc;
            int rows = d.rows, cols = d.cols;
            // A non-array parameter packs one element; a parameter of 8 elements bound to a
            // uniform of 4 packs 4.
            size_t elements = d.elements ? std::min<size_t>(d.elements, u.elements ? u.elements : 1) : 1;
            for (size_t e = 0; e < elements; ++e) {
                uint32_t base = u.offset + static_cast<uint32_t>(e) * u.arrayStride;
                for (int r = 0; r < rows; ++r)
                    for (int c = 0; c < cols; ++c) {
                        uint32_t off;
                        if (!d.isMatrix)
                            off = base + static_cast<uint32_t>(r * cols + c) * 4;
                        else if (u.rowMajor)
                            off = base + c * u.matrixStride + r * 4;
                        else
                            off = base + r * u.matrixStride + c * 4;
                        size_t word = off / 4;
                        // Offsets beyond the buffer are dropped rather than written.
                        if (word >= s.constants.size()) continue;
                        float f = v.values[e * rows * cols + r * cols + c];
                        uint32_t bits;
                        if (u.isInt) {
                            int32_t i = static_cast<int32_t>(f);
                            std::memcpy(&bits, &i, 4);
                        } else {
                            std::memcpy(&bits, &f, 4);
                        }
                        s.constants[word] = bits;
                    }
            }
        }
    }
    // Versions only grow, so a changed sum means a mapped parameter was written since the last
    // upload.
    uint64_t VersionSum(const ShaderSlot& s) const {
        uint64_t sum = 0;
        for (int p : s.memberParam)
            if (p >= 0) sum += params_[p].version;
        return sum;
    }
    // BeginPass forces the upload; CommitChanges uploads only when the version sum moved. The
    // whole buffer is sent starting at register 0.
    HRESULT Upload(int index, bool force) {
        if (index < 0) return S_OK;
        ShaderSlot& s = shaders_[index];
        // A shader with no $Global has no constants to send.
        if (s.constants.empty()) return S_OK;
        uint64_t version = VersionSum(s);
        if (!force && version == s.uploadedVersion) return S_OK;
        Pack(s);
        s.uploadedVersion = version;
        const auto* f = reinterpret_cast<const float*>(s.constants.data());
        UINT regs = static_cast<UINT>(s.constants.size() / 4);
        return s.compiled->stage == glimmer::hlsl::Stage::Vertex ? VSConst(f, regs) : PSConst(f, regs);
    }

    // Sampler states and textures of the samplers a pass's shaders read.
    HRESULT ApplySamplers(int index) {
        if (index < 0) return S_OK;
        for (const auto& smp : shaders_[index].compiled->samplers) {
            int p = FindParam(smp.name);
            if (p < 0) continue;
            for (const auto& st : params_[p].desc->samplerStates) {
                if (st.kind == StateKind::Sampler) {
                    SS(smp.binding, st.state, st.value);
                } else if (st.kind == StateKind::SamplerBinding) {
                    int tp = st.ref.empty() ? -1 : FindParam(st.ref);
                    TX(smp.binding,
                       tp >= 0 && !params_[tp].textures.empty() ? params_[tp].textures[0] : nullptr);
                }
            }
        }
        return S_OK;
    }

    // A full apply sets the pass states in declared order, then sampler states and textures, then
    // constants; a partial apply skips the pass states.
    HRESULT ApplyPass(bool full) {
        const auto& pass = fx_->desc.techniques[technique_].passes[pass_];
        const auto& shaders = fx_->passes[technique_][pass_];
        if (full) {
            for (const auto& st : pass.states) {
                switch (st.kind) {
                case StateKind::Render:
                    RS(st.state, st.value);
                    break;
                case StateKind::Sampler:
                    SS(st.index, st.state, st.value);
                    break;
                case StateKind::TextureStage:
                    TSS(st.index, st.state, st.value);
                    break;
                case StateKind::Texture: {
                    int tp = st.ref.empty() ? -1 : FindParam(st.ref);
                    TX(st.index,
                       tp >= 0 && !params_[tp].textures.empty() ? params_[tp].textures[0] : nullptr);
                    break;
                }
                // Binds this pass's compiled vertex shader, or null when the pass has none; a
                // creation failure stops the remaining pass states and returns E_FAIL.
                case StateKind::VertexShader:
                    if (shaders.vertex >= 0) {
                        if (!EnsureShader(shaders.vertex)) return E_FAIL;
                        VS(static_cast<IDirect3DVertexShader9*>(shaders_[shaders.vertex].object));
                    } else {
                        VS(nullptr);
                    }
                    break;
                case StateKind::PixelShader:
                    if (shaders.pixel >= 0) {
                        if (!EnsureShader(shaders.pixel)) return E_FAIL;
                        PS(static_cast<IDirect3DPixelShader9*>(shaders_[shaders.pixel].object));
                    } else {
                        PS(nullptr);
                    }
                    break;
                default:
                    break;
                }
            }
        }
        // Run after the pass states, so shader sampler states win over pass states on the same
        // sampler index.
        if (full || texturesDirty_) {
            ApplySamplers(shaders.vertex);
            ApplySamplers(shaders.pixel);
            texturesDirty_ = false;
        }
        // The pixel constants are skipped when the vertex upload fails.
        HRESULT hr = Upload(shaders.vertex, full);
        if (SUCCEEDED(hr)) hr = Upload(shaders.pixel, full);
        return hr;
    }

    // Device values of every state the technique's passes set.
    void Save(DWORD flags) {
        const auto& tech = fx_->desc.techniques[technique_];
        auto seenRender = [&](DWORD s) {
            for (auto& r : saved_.render)
                if (r.first == s) return true;
            return false;
        };
        auto saveSampler = [&](DWORD n, DWORD s) {
            for (auto& x : saved_.sampler)
                if (std::get<0>(x) == n && std::get<1>(x) == s) return;
            DWORD v = 0;
            device_->GetSamplerState(n, static_cast<D3DSAMPLERSTATETYPE>(s), &v);
            saved_.sampler.emplace_back(n, s, v);
        };
        auto saveTexture = [&](DWORD n) {
            for (auto& x : saved_.textures)
                if (x.first == n) return;
            IDirect3DBaseTexture9* t = nullptr;
            // The device getter adds a reference, kept until Restore releases it after rebinding.
            device_->GetTexture(n, &t); // holds a reference until End
            saved_.textures.emplace_back(n, t);
        };
        // D3DXFX_DONOTSAVESAMPLERSTATE skips sampler states only; textures bound to samplers are
        // still saved.
        bool samplers = !(flags & D3DXFX_DONOTSAVESAMPLERSTATE);
        for (size_t p = 0; p < tech.passes.size(); ++p) {
            for (const auto& st : tech.passes[p].states) {
                if (st.kind == StateKind::Render && !seenRender(st.state)) {
                    DWORD v = 0;
                    device_->GetRenderState(static_cast<D3DRENDERSTATETYPE>(st.state), &v);
                    saved_.render.emplace_back(st.state, v);
                } else if (st.kind == StateKind::Sampler && samplers) {
                    saveSampler(st.index, st.state);
                } else if (st.kind == StateKind::Texture) {
                    saveTexture(st.index);
                } else if (st.kind == StateKind::TextureStage) {
                    bool seen = false;
                    for (auto& x : saved_.stage)
                        seen = seen || (std::get<0>(x) == st.index && std::get<1>(x) == st.state);
                    if (!seen) {
                        DWORD v = 0;
                        device_->GetTextureStageState(st.index,
                                                      static_cast<D3DTEXTURESTAGESTATETYPE>(st.state), &v);
                        saved_.stage.emplace_back(st.index, st.state, v);
                    }
                }
            }
            // Sampler states and texture bindings applied through the shaders' samplers are saved
            // too, at the shaders' binding numbers.
            const auto& sh = fx_->passes[technique_][p];
            for (int index : {sh.vertex, sh.pixel}) {
                if (index < 0) continue;
                for (const auto& smp : shaders_[index].compiled->samplers) {
                    int pi = FindParam(smp.name);
                    if (pi < 0) continue;
                    for (const auto& st : params_[pi].desc->samplerStates) {
                        if (st.kind == StateKind::Sampler && samplers) saveSampler(smp.binding, st.state);
                        if (st.kind == StateKind::SamplerBinding) saveTexture(smp.binding);
                    }
                }
            }
        }
        // The getters add references to the current shaders, released in Restore after rebinding.
        if (!(flags & D3DXFX_DONOTSAVESHADERSTATE)) {
            saved_.shaders = true;
            device_->GetVertexShader(&saved_.vs);
            device_->GetPixelShader(&saved_.ps);
        }
    }
    // Writes back through the state manager when one is installed, drops the references Save took,
    // then clears the record so a later End has nothing stale to restore.
    void Restore() {
        for (auto& r : saved_.render)
            RS(r.first, r.second);
        for (auto& s : saved_.sampler)
            SS(std::get<0>(s), std::get<1>(s), std::get<2>(s));
        for (auto& s : saved_.stage)
            TSS(std::get<0>(s), std::get<1>(s), std::get<2>(s));
        for (auto& t : saved_.textures) {
            TX(t.first, t.second);
            if (t.second) t.second->Release();
        }
        if (saved_.shaders) {
            VS(saved_.vs);
            PS(saved_.ps);
            if (saved_.vs) saved_.vs->Release();
            if (saved_.ps) saved_.ps->Release();
        }
        saved_ = SavedState();
    }

    std::atomic<ULONG> refs_{1};
    IDirect3DDevice9* device_;
    std::unique_ptr<CompiledEffect> fx_;
    // Indices match fx_->desc.params and the first handle slots.
    std::vector<ParamValue> params_;
    // Handles are addresses inside this array, so a handle can be told apart
    // from a name: parameters first, then their annotations, then each
    // technique followed by its annotations and its passes with theirs.
    std::vector<char> handles_;
    // Indices match fx_->shaders; each pass names its shaders by these indices, -1 meaning none.
    std::vector<ShaderSlot> shaders_;
    ID3DXEffectStateManager* manager_ = nullptr;
    // Stays -1 for an effect without techniques, in which case Begin fails.
    int technique_ = -1;
    int pass_ = -1;
    bool inBegin_ = false;
    bool texturesDirty_ = false;
    DWORD beginFlags_ = 0;
    SavedState saved_;
};

// A null out is allowed; empty messages leave *out null; the buffer includes the terminating NUL,
// so it can be read as a C string.
HRESULT MessagesToBuffer(const std::string& messages, LPD3DXBUFFER* out) {
    if (!out) return S_OK;
    *out = nullptr;
    if (messages.empty()) return S_OK;
    HRESULT hr = D3DXCreateBuffer(static_cast<DWORD>(messages.size() + 1), out);
    if (FAILED(hr)) return hr;
    std::memcpy((*out)->GetBufferPointer(), messages.c_str(), messages.size() + 1);
    return S_OK;
}

// Include handlers and effect pools are refused with E_NOTIMPL. The macro list ends at the first
// entry with a null Name, and a null Definition becomes empty. Compiler messages are returned even
// when the build succeeds.
HRESULT CreateEffect(LPDIRECT3DDEVICE9 device, const std::string& path, const std::string& text,
                     const D3DXMACRO* defines, LPD3DXINCLUDE include, DWORD flags, LPD3DXEFFECTPOOL pool,
                     LPD3DXEFFECT* effect, LPD3DXBUFFER* errors) {
    if (errors) *errors = nullptr;
    if (!effect || !device) return D3DERR_INVALIDCALL;
    *effect = nullptr;
    if (include || pool) return E_NOTIMPL;
    std::vector<glimmer::fx::MacroDefinition> macros;
    for (const D3DXMACRO* m = defines; m && m->Name; ++m)
        macros.push_back({m->Name, m->Definition ? m->Definition : ""});
    auto fx = std::make_unique<CompiledEffect>();
    std::string messages;
    bool ok = glimmer::fx::BuildEffect(path, text, macros, flags, *fx, messages);
    MessagesToBuffer(messages, errors);
    // The new effect starts with one reference, which is handed to the caller.
    if (!ok) return D3DXERR_INVALIDDATA;
    *effect = new Effect(device, std::move(fx));
    return S_OK;
}

} // namespace

// A file that cannot be read is reported both as compiler-style error text and as a Win32
// file-not-found code; the path also names the source in later messages.
HRESULT D3DXCreateEffectFromFileA(LPDIRECT3DDEVICE9 pDevice, LPCSTR pSrcFile, const D3DXMACRO* pDefines,
                                  LPD3DXINCLUDE pInclude, DWORD Flags, LPD3DXEFFECTPOOL pPool,
                                  LPD3DXEFFECT* ppEffect, LPD3DXBUFFER* ppCompilationErrors) {
    if (ppCompilationErrors) *ppCompilationErrors = nullptr;
    if (!pSrcFile || !ppEffect) return D3DERR_INVALIDCALL;
    std::string text, why;
    if (!glimmer::fx::ReadTextFile(pSrcFile, text, &why)) {
        MessagesToBuffer(std::string(pSrcFile) + ": error X1507: failed to open source file: '" + pSrcFile +
                             "' (" + why + ")\n",
                         ppCompilationErrors);
        *ppEffect = nullptr;
        return MAKE_HRESULT(1, 7, ERROR_FILE_NOT_FOUND); // FACILITY_WIN32
    }
    return CreateEffect(pDevice, pSrcFile, text, pDefines, pInclude, Flags, pPool, ppEffect,
                        ppCompilationErrors);
}

// Takes exactly SrcDataLen bytes, so the source needs no terminating NUL; messages name the source
// "memory".
HRESULT D3DXCreateEffect(LPDIRECT3DDEVICE9 pDevice, LPCVOID pSrcData, UINT SrcDataLen,
                         const D3DXMACRO* pDefines, LPD3DXINCLUDE pInclude, DWORD Flags,
                         LPD3DXEFFECTPOOL pPool, LPD3DXEFFECT* ppEffect, LPD3DXBUFFER* ppCompilationErrors) {
    if (ppCompilationErrors) *ppCompilationErrors = nullptr;
    if (!pSrcData || !ppEffect) return D3DERR_INVALIDCALL;
    std::string text(static_cast<const char*>(pSrcData), SrcDataLen);
    return CreateEffect(pDevice, "memory", text, pDefines, pInclude, Flags, pPool, ppEffect,
                        ppCompilationErrors);
}
