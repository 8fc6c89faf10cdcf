// Extended dialog templates (DLGTEMPLATEEX and its DLGITEMTEMPLATEEX records)
// read into plain structures. Internal to platform/.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace dialog {

// A class, text or menu field of a template: a number or a string.
struct NameOrOrdinal {
    bool isOrdinal = false;
    WORD ordinal = 0;
    std::string text; // UTF-16 code units below 256 kept, others become '?'
};

struct TemplateItem {
    DWORD helpId = 0;
    DWORD exStyle = 0;
    DWORD style = 0;
    short x = 0, y = 0, cx = 0, cy = 0; // dialog units
    int id = 0;
    NameOrOrdinal windowClass;
    NameOrOrdinal title;
    std::vector<BYTE> creationData;
};

struct DialogTemplate {
    DWORD helpId = 0;
    DWORD exStyle = 0;
    DWORD style = 0;
    short x = 0, y = 0, cx = 0, cy = 0; // dialog units
    NameOrOrdinal menu;
    NameOrOrdinal windowClass;
    std::string title;
    // Font (present with DS_SETFONT).
    WORD pointSize = 0;
    WORD weight = 0;
    BYTE italic = 0;
    BYTE charset = 0;
    std::string typeface;
    std::vector<TemplateItem> items;
};

// Reads an extended template. False (with *error set) for a truncated or
// malformed template or one that is not the extended form.
bool ParseTemplate(const BYTE* data, size_t size, DialogTemplate* out, std::string* error);

// Window class name of a template item: the predefined classes by ordinal
// (0x80 Button, 0x81 Edit, 0x82 Static, 0x83 ListBox, 0x84 ScrollBar,
// 0x85 ComboBox), else the name given.
std::string ItemClassName(const TemplateItem& item);

} // namespace dialog
