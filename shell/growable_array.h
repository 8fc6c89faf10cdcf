// GrowableArray: the list type of the device enumeration. Holds either pointers
// (stored as they are, not owned) or fixed-size values (copied in).
#pragma once

#include <windows.h>

class GrowableArray {
  public:
    GrowableArray(bool pointers, int elementSize);
    ~GrowableArray();
    GrowableArray(const GrowableArray&) = delete;
    GrowableArray& operator=(const GrowableArray&) = delete;

    // Pointer arrays take the pointer value itself; value arrays copy
    // nElementSize bytes from the address given.
    HRESULT Add(const void* element);
    // Pointer arrays: the stored pointer; value arrays: the element's address.
    // No bounds check: callers stay below Count().
    void* GetAt(int index) const;
    bool Contains(const void* element) const;
    int Count() const { return nCount; }
    int Capacity() const { return nCapacity; }

    bool bPointers;
    BYTE* pData = nullptr;
    int nElementSize;
    int nCount = 0;
    int nCapacity = 0;
};

// Copies at most size characters (strncpy semantics) and always terminates:
// dest[size - 1] = 0. E_INVALIDARG for a null pointer or size < 1.
HRESULT CopyStringBounded(char* dest, const char* src, int size);
