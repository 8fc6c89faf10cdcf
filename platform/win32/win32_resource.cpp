// FindResourceA and friends over the table of resources the build embeds.

#include <windows.h>

#include <cstdlib>
#include <strings.h>
#include <vector>

namespace {

// A function-local static, so the list exists on first use whatever the order of static
// initialization; it holds pointers into the registered tables, which therefore must stay alive
// for as long as lookups may return them.
std::vector<const GlimmerResource*>& Registry() {
    static std::vector<const GlimmerResource*> registry;
    return registry;
}

// A resource identifier given by the caller: a number or a name.
struct Key {
    bool isNumber;
    WORD number;
    const char* text;
};

Key MakeKey(LPCSTR id) {
    // A numeric identifier arrives in the pointer itself; "#" followed by decimal digits is also a
    // number, but only if every character after the "#" is a digit and the value fits a WORD, so
    // "#12" gives 12 while "#12a" or "#70000" are looked up as names.
    if (IS_INTRESOURCE(id)) return {true, static_cast<WORD>(reinterpret_cast<ULONG_PTR>(id)), nullptr};
    if (id[0] == '#') {
        char* end = nullptr;
        unsigned long v = std::strtoul(id + 1, &end, 10);
        if (end != id + 1 && *end == '\0' && v <= 0xFFFF) return {true, static_cast<WORD>(v), nullptr};
    }
    return {false, 0, id};
}

// A numeric key matches only entries that have no text name, and a text key only entries that have
// one, compared without regard to case.
bool Matches(const Key& key, const char* text, WORD number) {
    if (key.isNumber) return text == nullptr && number == key.number;
    return text != nullptr && strcasecmp(text, key.text) == 0;
}

} // namespace

void GlimmerRegisterResources(const GlimmerResource* table, size_t count) {
    for (size_t i = 0; i < count; ++i)
        Registry().push_back(&table[i]);
}

// The module is ignored; entries are scanned in registration order and the first match wins, and
// typeSeen tells a missing name within a known type from a missing type.
HRSRC FindResourceA(HMODULE, LPCSTR lpName, LPCSTR lpType) {
    if (!lpName || !lpType) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const Key name = MakeKey(lpName), type = MakeKey(lpType);
    bool typeSeen = false;
    for (const GlimmerResource* r : Registry()) {
        if (!Matches(type, r->typeName, r->typeId)) continue;
        typeSeen = true;
        if (Matches(name, r->name, r->nameId))
            return reinterpret_cast<HRSRC>(const_cast<GlimmerResource*>(r));
    }
    SetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
}

// The found entry's address serves as HRSRC and HGLOBAL alike, so LockResource and SizeofResource
// cast it straight back.
HGLOBAL LoadResource(HMODULE, HRSRC hResInfo) {
    if (!hResInfo) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return reinterpret_cast<HGLOBAL>(hResInfo);
}

LPVOID LockResource(HGLOBAL hResData) {
    if (!hResData) return nullptr;
    return const_cast<BYTE*>(static_cast<const GlimmerResource*>(hResData)->data);
}

DWORD SizeofResource(HMODULE, HRSRC hResInfo) {
    if (!hResInfo) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return reinterpret_cast<const GlimmerResource*>(hResInfo)->size;
}

// Nothing was allocated, so there is nothing to release.
BOOL FreeResource(HGLOBAL) {
    return FALSE;
}
