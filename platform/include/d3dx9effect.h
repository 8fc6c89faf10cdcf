// D3DX 9 stand-in: effects. An effect holds parameters (with semantics,
// annotations and default values), techniques and passes compiled from an
// HLSL effect file; passes set their states through an installed
// ID3DXEffectStateManager or the device.
#pragma once

#include <windows.h>

#include "d3d9.h"
#include "d3dx9core.h"
#include "d3dx9shader.h"

// Only pointers to these math types appear below, so incomplete declarations are enough.
struct D3DXVECTOR4;
struct D3DXMATRIX;

// A parameter, technique, pass or annotation: either a handle the effect gave
// out or the object's name.
typedef LPCSTR D3DXHANDLE;
// Pointer to a handle, used for arrays of handles.
typedef D3DXHANDLE* LPD3DXHANDLE;

// Begin flags: which device state the effect does not save and restore.
#define D3DXFX_DONOTSAVESTATE (1 << 0)
// Each flag is its own bit, so flags combine with bitwise OR. D3DXFX_DONOTSAVESTATE skips saving
// all state, while the two flags after it narrow that to shader or sampler state only.
#define D3DXFX_DONOTSAVESHADERSTATE (1 << 1)
#define D3DXFX_DONOTSAVESAMPLERSTATE (1 << 2)
// These two are creation flags, given to the create functions rather than to Begin.
#define D3DXFX_NOT_CLONEABLE (1 << 11)
#define D3DXFX_LARGEADDRESSAWARE (1 << 17)

// The shape of a parameter's data: a scalar, a vector, a matrix stored row-major or column-major,
// an object such as a texture, sampler, shader or string, or a struct.
typedef enum _D3DXPARAMETER_CLASS {
    D3DXPC_SCALAR = 0,
    D3DXPC_VECTOR = 1,
    D3DXPC_MATRIX_ROWS = 2,
    D3DXPC_MATRIX_COLUMNS = 3,
    D3DXPC_OBJECT = 4,
    D3DXPC_STRUCT = 5,
    // FORCE_DWORD makes the enum 32 bits wide, so structures holding it keep the D3DX binary
    // layout.
    D3DXPC_FORCE_DWORD = 0x7fffffff
} D3DXPARAMETER_CLASS;

// The element type. The parameter's class says how many elements there are and how they are
// arranged.
typedef enum _D3DXPARAMETER_TYPE {
    D3DXPT_VOID = 0,
    D3DXPT_BOOL = 1,
    D3DXPT_INT = 2,
    D3DXPT_FLOAT = 3,
    D3DXPT_STRING = 4,
    D3DXPT_TEXTURE = 5,
    D3DXPT_TEXTURE1D = 6,
    D3DXPT_TEXTURE2D = 7,
    D3DXPT_TEXTURE3D = 8,
    D3DXPT_TEXTURECUBE = 9,
    D3DXPT_SAMPLER = 10,
    D3DXPT_SAMPLER1D = 11,
    D3DXPT_SAMPLER2D = 12,
    D3DXPT_SAMPLER3D = 13,
    D3DXPT_SAMPLERCUBE = 14,
    D3DXPT_PIXELSHADER = 15,
    D3DXPT_VERTEXSHADER = 16,
    D3DXPT_FORCE_DWORD = 0x7fffffff
} D3DXPARAMETER_TYPE;

// Filled by GetParameterDesc. Rows and Columns give the shape, Elements the array length and Bytes
// the size of the value. Annotations and StructMembers count what GetAnnotation and GetParameter
// can reach with this handle as the parent.
typedef struct _D3DXPARAMETER_DESC {
    LPCSTR Name;
    LPCSTR Semantic;
    D3DXPARAMETER_CLASS Class;
    D3DXPARAMETER_TYPE Type;
    UINT Rows;
    UINT Columns;
    UINT Elements;
    UINT Annotations;
    UINT StructMembers;
    DWORD Flags;
    UINT Bytes;
} D3DXPARAMETER_DESC;

// Passes is the count Begin reports, and the bound for GetPass's index.
typedef struct _D3DXTECHNIQUE_DESC {
    LPCSTR Name;
    UINT Passes;
    UINT Annotations;
} D3DXTECHNIQUE_DESC;

// The two pointers refer to the compiled shader tokens the pass uses.
typedef struct _D3DXPASS_DESC {
    LPCSTR Name;
    UINT Annotations;
    const DWORD* pVertexShaderFunction;
    const DWORD* pPixelShaderFunction;
} D3DXPASS_DESC;

// {79AAB587-6DBC-4FA7-82DE-37FA1781C5CE}
inline constexpr GUID IID_ID3DXEffectStateManager = {
    0x79aab587, 0x6dbc, 0x4fa7, {0x82, 0xde, 0x37, 0xfa, 0x17, 0x81, 0xc5, 0xce}};

// Receives every state an effect pass sets, in place of the device.
struct ID3DXEffectStateManager : public IUnknown {
    // Each method has the name and arguments of the IDirect3DDevice9 setter it stands in for, so a
    // manager can forward calls to a device or filter out redundant ones.
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) = 0;
    virtual HRESULT SetMaterial(const D3DMATERIAL9* pMaterial) = 0;
    virtual HRESULT SetLight(DWORD Index, const D3DLIGHT9* pLight) = 0;
    virtual HRESULT LightEnable(DWORD Index, BOOL Enable) = 0;
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) = 0;
    virtual HRESULT SetTexture(DWORD Stage, LPDIRECT3DBASETEXTURE9 pTexture) = 0;
    virtual HRESULT SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) = 0;
    virtual HRESULT SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value) = 0;
    virtual HRESULT SetNPatchMode(FLOAT NumSegments) = 0;
    virtual HRESULT SetFVF(DWORD FVF) = 0;
    virtual HRESULT SetVertexShader(LPDIRECT3DVERTEXSHADER9 pShader) = 0;
    virtual HRESULT SetVertexShaderConstantF(UINT RegisterIndex, const FLOAT* pConstantData,
                                             UINT RegisterCount) = 0;
    virtual HRESULT SetVertexShaderConstantI(UINT RegisterIndex, const INT* pConstantData,
                                             UINT RegisterCount) = 0;
    virtual HRESULT SetVertexShaderConstantB(UINT RegisterIndex, const BOOL* pConstantData,
                                             UINT RegisterCount) = 0;
    virtual HRESULT SetPixelShader(LPDIRECT3DPIXELSHADER9 pShader) = 0;
    virtual HRESULT SetPixelShaderConstantF(UINT RegisterIndex, const FLOAT* pConstantData,
                                            UINT RegisterCount) = 0;
    virtual HRESULT SetPixelShaderConstantI(UINT RegisterIndex, const INT* pConstantData,
                                            UINT RegisterCount) = 0;
    virtual HRESULT SetPixelShaderConstantB(UINT RegisterIndex, const BOOL* pConstantData,
                                            UINT RegisterCount) = 0;
};
typedef ID3DXEffectStateManager* LPD3DXEFFECTSTATEMANAGER;

// Effect pools (parameter sharing between effects) are not supported; the
// type exists so that the creation functions keep their signature.
struct ID3DXEffectPool;
typedef ID3DXEffectPool* LPD3DXEFFECTPOOL;

// {F6CEB4B3-4E4C-40DD-B883-8D8DE5EA0CD5}
inline constexpr GUID IID_ID3DXEffect = {
    0xf6ceb4b3, 0x4e4c, 0x40dd, {0xb8, 0x83, 0x8d, 0x8d, 0xe5, 0xea, 0x0c, 0xd5}};

// Reference-counted through IUnknown. Handles come from the look-up methods, or a name string can
// be passed in their place.
struct ID3DXEffect : public IUnknown {
    // Descriptions and look-ups. A null parent means the effect's globals.
    virtual HRESULT GetParameterDesc(D3DXHANDLE hParameter, D3DXPARAMETER_DESC* pDesc) = 0;
    virtual HRESULT GetTechniqueDesc(D3DXHANDLE hTechnique, D3DXTECHNIQUE_DESC* pDesc) = 0;
    virtual HRESULT GetPassDesc(D3DXHANDLE hPass, D3DXPASS_DESC* pDesc) = 0;
    // Index counts from 0 over the parent's parameters or struct members. GetParameterElement
    // instead indexes into an array parameter.
    virtual D3DXHANDLE GetParameter(D3DXHANDLE hParameter, UINT Index) = 0;
    virtual D3DXHANDLE GetParameterByName(D3DXHANDLE hParameter, LPCSTR pName) = 0;
    virtual D3DXHANDLE GetParameterBySemantic(D3DXHANDLE hParameter, LPCSTR pSemantic) = 0;
    virtual D3DXHANDLE GetParameterElement(D3DXHANDLE hParameter, UINT ElementIndex) = 0;
    virtual D3DXHANDLE GetAnnotation(D3DXHANDLE hObject, UINT Index) = 0;
    virtual D3DXHANDLE GetAnnotationByName(D3DXHANDLE hObject, LPCSTR pName) = 0;
    virtual D3DXHANDLE GetTechnique(UINT Index) = 0;
    virtual D3DXHANDLE GetTechniqueByName(LPCSTR pName) = 0;
    virtual D3DXHANDLE GetPass(D3DXHANDLE hTechnique, UINT Index) = 0;
    virtual D3DXHANDLE GetPassByName(D3DXHANDLE hTechnique, LPCSTR pName) = 0;

    // Values.
    virtual HRESULT SetValue(D3DXHANDLE hParameter, LPCVOID pData, UINT Bytes) = 0;
    virtual HRESULT GetValue(D3DXHANDLE hParameter, LPVOID pData, UINT Bytes) = 0;
    virtual HRESULT SetBool(D3DXHANDLE hParameter, BOOL b) = 0;
    virtual HRESULT GetBool(D3DXHANDLE hParameter, BOOL* pb) = 0;
    virtual HRESULT SetInt(D3DXHANDLE hParameter, INT n) = 0;
    virtual HRESULT GetInt(D3DXHANDLE hParameter, INT* pn) = 0;
    virtual HRESULT SetFloat(D3DXHANDLE hParameter, FLOAT f) = 0;
    virtual HRESULT GetFloat(D3DXHANDLE hParameter, FLOAT* pf) = 0;
    // Count is in floats for the float form and in whole vectors or matrices for the other array
    // forms. A count of 3 in SetVectorArray covers 12 floats.
    virtual HRESULT SetFloatArray(D3DXHANDLE hParameter, const FLOAT* pf, UINT Count) = 0;
    virtual HRESULT GetFloatArray(D3DXHANDLE hParameter, FLOAT* pf, UINT Count) = 0;
    virtual HRESULT SetVector(D3DXHANDLE hParameter, const D3DXVECTOR4* pVector) = 0;
    virtual HRESULT GetVector(D3DXHANDLE hParameter, D3DXVECTOR4* pVector) = 0;
    virtual HRESULT SetVectorArray(D3DXHANDLE hParameter, const D3DXVECTOR4* pVector, UINT Count) = 0;
    virtual HRESULT GetVectorArray(D3DXHANDLE hParameter, D3DXVECTOR4* pVector, UINT Count) = 0;
    virtual HRESULT SetMatrix(D3DXHANDLE hParameter, const D3DXMATRIX* pMatrix) = 0;
    virtual HRESULT GetMatrix(D3DXHANDLE hParameter, D3DXMATRIX* pMatrix) = 0;
    virtual HRESULT SetMatrixArray(D3DXHANDLE hParameter, const D3DXMATRIX* pMatrix, UINT Count) = 0;
    virtual HRESULT GetString(D3DXHANDLE hParameter, LPCSTR* ppString) = 0;
    virtual HRESULT SetTexture(D3DXHANDLE hParameter, LPDIRECT3DBASETEXTURE9 pTexture) = 0;
    virtual HRESULT GetTexture(D3DXHANDLE hParameter, LPDIRECT3DBASETEXTURE9* ppTexture) = 0;

    // Rendering.
    virtual HRESULT GetDevice(LPDIRECT3DDEVICE9* ppDevice) = 0;
    virtual HRESULT SetStateManager(LPD3DXEFFECTSTATEMANAGER pManager) = 0;
    virtual HRESULT GetStateManager(LPD3DXEFFECTSTATEMANAGER* ppManager) = 0;
    // Chooses the technique that Begin and the pass calls then run. It takes a handle or a
    // technique name.
    virtual HRESULT SetTechnique(D3DXHANDLE hTechnique) = 0;
    virtual D3DXHANDLE GetCurrentTechnique() = 0;
    virtual HRESULT ValidateTechnique(D3DXHANDLE hTechnique) = 0;
    // The rendering calls go in this order: Begin puts the pass count in *pPasses; then, for each
    // pass index below that count, BeginPass, the draws and EndPass; then End. CommitChanges
    // applies values set after BeginPass before the next draw.
    virtual HRESULT Begin(UINT* pPasses, DWORD Flags) = 0;
    virtual HRESULT BeginPass(UINT Pass) = 0;
    virtual HRESULT CommitChanges() = 0;
    virtual HRESULT EndPass() = 0;
    virtual HRESULT End() = 0;
};
// Pointer form used by the creation functions below.
typedef ID3DXEffect* LPD3DXEFFECT;

// Compiles an effect file. Compiler messages (errors and warnings) come back in
// *ppCompilationErrors whenever there are any, also when the effect was
// created. A file that cannot be opened fails with a message saying so.
HRESULT D3DXCreateEffectFromFileA(LPDIRECT3DDEVICE9 pDevice, LPCSTR pSrcFile, const D3DXMACRO* pDefines,
                                  LPD3DXINCLUDE pInclude, DWORD Flags, LPD3DXEFFECTPOOL pPool,
                                  LPD3DXEFFECT* ppEffect, LPD3DXBUFFER* ppCompilationErrors);
// Same from effect text in memory; #include is not available.
HRESULT D3DXCreateEffect(LPDIRECT3DDEVICE9 pDevice, LPCVOID pSrcData, UINT SrcDataLen,
                         const D3DXMACRO* pDefines, LPD3DXINCLUDE pInclude, DWORD Flags,
                         LPD3DXEFFECTPOOL pPool, LPD3DXEFFECT* ppEffect, LPD3DXBUFFER* ppCompilationErrors);
