// A device enumeration written by hand for the launch-dialog tests: two
// adapters, the first with HAL and REF, display modes that differ only in
// refresh rate (one of them "default"), depth/stencil formats with a
// multisample conflict. Plus readers of the dialog's combo boxes.
#pragma once

#include <windows.h>

#include "launch_dialog.h"

#include <string>
#include <vector>

// The records are built with new and handed to the enumerator's arrays. The raw pointers are kept
// as well, so tests can reach an adapter, type or combination directly.
struct ScriptedEnumerator {
    DeviceEnumerator enumerator;
    AdapterRecord* adapterA = nullptr;
    AdapterRecord* adapterB = nullptr;
    DeviceTypeRecord* halA = nullptr;
    DeviceTypeRecord* refA = nullptr;
    DeviceTypeRecord* halB = nullptr;

    ScriptedEnumerator() {
        enumerator.bUsesDepthBuffer = true;
        // pAdapters has to exist before the first AddAdapter, which adds to it.
        enumerator.pAdapters = new GrowableArray(true, sizeof(void*));
        // The three 800x600 modes differ only in refresh rate, one of them at 0 Hz. The R5G6B5
        // mode is listed under a second adapter format.
        adapterA = AddAdapter(0, "Scripted Adapter A",
                              {{640, 480, 60, D3DFMT_X8R8G8B8},
                               {800, 600, 0, D3DFMT_X8R8G8B8},
                               {800, 600, 60, D3DFMT_X8R8G8B8},
                               {800, 600, 75, D3DFMT_X8R8G8B8},
                               {1024, 768, 60, D3DFMT_X8R8G8B8},
                               {640, 480, 60, D3DFMT_R5G6B5}});
        // The first three combinations of HAL A are full screen. The fourth repeats
        // X8R8G8B8/X8R8G8B8 as windowed, and Combination skips it.
        halA = AddType(adapterA, D3DDEVTYPE_HAL);
        AddCombination(halA, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, false);
        AddCombination(halA, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, false);
        AddCombination(halA, D3DFMT_R5G6B5, D3DFMT_R5G6B5, false);
        AddCombination(halA, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, true);
        // REF on adapter A offers a single full-screen X8R8G8B8 combination.
        refA = AddType(adapterA, D3DDEVTYPE_REF);
        AddCombination(refA, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, false);
        // Adapter B has only HAL and one combination, so it offers fewer choices than adapter A.
        adapterB = AddAdapter(1, "Scripted Adapter B",
                              {{800, 600, 85, D3DFMT_X8R8G8B8}, {1280, 1024, 60, D3DFMT_X8R8G8B8}});
        halB = AddType(adapterB, D3DDEVTYPE_HAL);
        AddCombination(halB, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, false);
    }

    // The ordinal is taken as given, not from the position in pAdapters. Modes are added in the
    // order listed.
    AdapterRecord* AddAdapter(UINT ordinal, const char* name, std::vector<D3DDISPLAYMODE> modes) {
        auto* a = new AdapterRecord();
        a->nAdapterOrdinal = ordinal;
        // snprintf cuts a long name to fit the Description field and always null-terminates it.
        snprintf(a->Identifier.Description, sizeof a->Identifier.Description, "%s", name);
        for (auto& m : modes)
            a->pDisplayModes->Add(&m);
        enumerator.pAdapters->Add(a);
        return a;
    }

    DeviceTypeRecord* AddType(AdapterRecord* a, D3DDEVTYPE type) {
        auto* t = new DeviceTypeRecord();
        // The type carries the adapter's ordinal so that AddCombination can copy it into each
        // combination.
        t->nAdapterOrdinal = a->nAdapterOrdinal;
        t->DevType = type;
        a->pDeviceTypes->Add(t);
        return t;
    }

    // Every combination offers D24S8 and D24X8; NONE (1 level), 2 samples (3
    // levels) and 4 samples (2 levels), 4 samples conflicting with D24S8;
    // hardware and software processing; immediate, default and one.
    DeviceCombination* AddCombination(DeviceTypeRecord* t, D3DFORMAT adapterFormat, D3DFORMAT backBuffer,
                                      bool windowed) {
        auto* c = new DeviceCombination();
        c->nAdapterOrdinal = t->nAdapterOrdinal;
        c->DevType = t->DevType;
        c->AdapterFormat = adapterFormat;
        c->BackBufferFormat = backBuffer;
        c->bWindowed = windowed;
        // The depth formats are added in the order D24S8, then D24X8.
        for (D3DFORMAT f : {D3DFMT_D24S8, D3DFMT_D24X8})
            c->pDepthStencilFormats->Add(&f);
        const D3DMULTISAMPLE_TYPE types[] = {D3DMULTISAMPLE_NONE, D3DMULTISAMPLE_2_SAMPLES,
                                             D3DMULTISAMPLE_4_SAMPLES};
        // Levels run parallel to the types by index: NONE has 1, 2 samples has 3 and 4 samples has
        // 2.
        const DWORD levels[] = {1, 3, 2};
        for (int i = 0; i < 3; ++i) {
            c->pMultiSampleTypes->Add(&types[i]);
            c->pMultiSampleQualities->Add(&levels[i]);
        }
        // A single conflict: D24S8 together with 4 samples.
        DepthStencilMultiSampleConflict conflict{D3DFMT_D24S8, D3DMULTISAMPLE_4_SAMPLES};
        c->pConflicts->Add(&conflict);
        for (VertexProcessingType v : {HARDWARE_VP, SOFTWARE_VP})
            c->pVertexProcessingTypes->Add(&v);
        for (DWORD p : {D3DPRESENT_INTERVAL_IMMEDIATE, D3DPRESENT_INTERVAL_DEFAULT, D3DPRESENT_INTERVAL_ONE})
            c->pPresentIntervals->Add(&p);
        t->pCombinations->Add(c);
        return c;
    }

    // Returns the first full-screen combination with both formats, or null. For halA with
    // X8R8G8B8/X8R8G8B8 it returns the second combination added, not the windowed fourth.
    DeviceCombination* Combination(DeviceTypeRecord* t, D3DFORMAT adapterFormat, D3DFORMAT backBuffer) {
        for (int i = 0; i < t->pCombinations->Count(); ++i) {
            auto* c = static_cast<DeviceCombination*>(t->pCombinations->GetAt(i));
            if (!c->bWindowed && c->AdapterFormat == adapterFormat && c->BackBufferFormat == backBuffer)
                return c;
        }
        return nullptr;
    }
};

// The texts of a combo box, in order.
inline std::vector<std::string> ComboTexts(HWND dlg, int id) {
    std::vector<std::string> out;
    // If CB_GETCOUNT fails it returns CB_ERR, which is -1, so the loop does not run and the result
    // is empty.
    int count = static_cast<int>(SendDlgItemMessageA(dlg, id, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        // The buffer is zeroed, so an entry whose text cannot be read comes back as an empty
        // string.
        char text[256] = {};
        SendDlgItemMessageA(dlg, id, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        out.push_back(text);
    }
    return out;
}

// The text of the selected entry ("" when nothing is selected).
inline std::string ComboSelected(HWND dlg, int id) {
    // CB_GETCURSEL returns CB_ERR, which is negative, when nothing is selected.
    LRESULT index = SendDlgItemMessageA(dlg, id, CB_GETCURSEL, 0, 0);
    if (index < 0) return "";
    char text[256] = {};
    SendDlgItemMessageA(dlg, id, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    return text;
}

// The ids of the eleven lists, top to bottom.
inline const std::vector<int>& LaunchDialogCombos() {
    // Built once on the first call; every later call returns the same vector.
    static const std::vector<int> ids = {IDC_ADAPTER_COMBO,
                                         IDC_DEVICE_COMBO,
                                         IDC_ADAPTERFORMAT_COMBO,
                                         IDC_RESOLUTION_COMBO,
                                         IDC_REFRESHRATE_COMBO,
                                         IDC_BACKBUFFERFORMAT_COMBO,
                                         IDC_DEPTHSTENCILBUFFERFORMAT_COMBO,
                                         IDC_MULTISAMPLE_TYPE_COMBO,
                                         IDC_MULTISAMPLE_QUALITY_COMBO,
                                         IDC_VERTEXPROCESSING_COMBO,
                                         IDC_PRESENTINTERVAL_COMBO};
    return ids;
}
