/*
 * Implements a growable heap buffer that keeps either raw pointer values or fixed-size copies in
 * contiguous slots and doubles its capacity as elements are added. It also provides a bounded
 * string copy.
 */
#include "growable_array.h"

#include <cstdlib>
#include <cstring>
#include <new>

GrowableArray::GrowableArray(bool pointers, int elementSize)
    : bPointers(pointers), nElementSize(pointers ? 4 : elementSize) {}

GrowableArray::~GrowableArray() {
    free(pData);
}

// Pointer elements take sizeof(void*) bytes of storage on this platform; the
// recorded element size stays 4 as the enumeration code expects.
static size_t SlotSize(const GrowableArray& a) {
    return a.bPointers ? sizeof(void*) : static_cast<size_t>(a.nElementSize);
}

// Capacity grows 0, 16, 32, 64 and so on. The old contents are copied into the new block before
// the old one is freed, and on allocation failure the array is left unchanged. An element size of
// 0 is refused.
HRESULT GrowableArray::Add(const void* element) {
    if (nElementSize == 0) return E_FAIL;
    if (!pData || nCount == nCapacity) {
        int newCapacity = nCapacity == 0 ? 16 : nCapacity * 2;
        BYTE* grown = static_cast<BYTE*>(malloc(static_cast<size_t>(newCapacity) * SlotSize(*this)));
        if (!grown) return E_OUTOFMEMORY;
        if (pData) memcpy(grown, pData, static_cast<size_t>(nCount) * SlotSize(*this));
        free(pData);
        pData = grown;
        nCapacity = newCapacity;
    }
    BYTE* slot = pData + static_cast<size_t>(nCount) * SlotSize(*this);
    // For pointer arrays the address of the parameter is copied, so the slot holds the pointer
    // value itself.
    if (bPointers)
        memcpy(slot, &element, sizeof(void*));
    else
        memcpy(slot, element, SlotSize(*this));
    ++nCount;
    return S_OK;
}

void* GrowableArray::GetAt(int index) const {
    BYTE* slot = pData + static_cast<size_t>(index) * SlotSize(*this);
    if (!bPointers) return slot;
    void* stored;
    memcpy(&stored, slot, sizeof(void*));
    return stored;
}

bool GrowableArray::Contains(const void* element) const {
    for (int i = 0; i < nCount; ++i) {
        if (bPointers ? GetAt(i) == element : memcmp(GetAt(i), element, SlotSize(*this)) == 0) return true;
    }
    return false;
}

HRESULT CopyStringBounded(char* dest, const char* src, int size) {
    if (!dest || !src || size < 1) return E_INVALIDARG;
    strncpy(dest, src, static_cast<size_t>(size));
    dest[size - 1] = '\0';
    return S_OK;
}
