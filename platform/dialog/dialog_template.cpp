// Reading extended dialog templates: little-endian fields, UTF-16 strings,
// DWORD-aligned item records.
#include "dialog_template.h"

#include <cstring>

namespace dialog {
namespace {

// A bounds-checked little-endian cursor over the template bytes. A read that lacks bytes returns
// false, and the parser stops at the first such failure. Example: bytes 0x34 0x12 read as 0x1234.
class Reader {
  public:
    Reader(const BYTE* data, size_t size) : data_(data), size_(size) {}

    bool U16(WORD* v) {
        if (pos_ + 2 > size_) return false;
        *v = static_cast<WORD>(data_[pos_] | (data_[pos_ + 1] << 8));
        pos_ += 2;
        return true;
    }
    // The low word comes first: words 0x5678 then 0x1234 give 0x12345678.
    bool U32(DWORD* v) {
        WORD lo, hi;
        if (!U16(&lo) || !U16(&hi)) return false;
        *v = static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16);
        return true;
    }
    bool I16(short* v) {
        WORD w;
        if (!U16(&w)) return false;
        *v = static_cast<short>(w);
        return true;
    }
    bool U8(BYTE* v) {
        if (pos_ + 1 > size_) return false;
        *v = data_[pos_++];
        return true;
    }
    // A zero-terminated UTF-16 string.
    bool String(std::string* out) {
        out->clear();
        for (;;) {
            WORD c;
            if (!U16(&c)) return false;
            if (c == 0) return true;
            out->push_back(c < 256 ? static_cast<char>(c) : '?');
        }
    }
    // A first unit of 0 means empty, and 0xFFFF means a 16-bit ordinal follows. Any other value
    // rewinds two bytes and reads a string that starts with that unit.
    bool NameOrOrd(NameOrOrdinal* out) {
        WORD first;
        if (!U16(&first)) return false;
        *out = NameOrOrdinal{};
        if (first == 0) return true;
        if (first == 0xFFFF) {
            out->isOrdinal = true;
            return U16(&out->ordinal);
        }
        pos_ -= 2;
        return String(&out->text);
    }
    bool Bytes(size_t n, std::vector<BYTE>* out) {
        if (pos_ + n > size_) return false;
        out->assign(data_ + pos_, data_ + pos_ + n);
        pos_ += n;
        return true;
    }
    // Rounds up to a multiple of 4: 13 becomes 16 and 16 stays 16. It does not check the size; a
    // read past the end then fails.
    void AlignDword() { pos_ = (pos_ + 3) & ~static_cast<size_t>(3); }

  private:
    const BYTE* data_;
    size_t size_;
    size_t pos_ = 0;
};

} // namespace

// Requires version 1 and signature 0xFFFF, then the header, a font block only when DS_SETFONT is
// set, and count items each starting on a 4-byte boundary. out is written only on success; error,
// if given, receives the reason for failure.
bool ParseTemplate(const BYTE* data, size_t size, DialogTemplate* out, std::string* error) {
    auto fail = [&](const char* what) {
        if (error) *error = what;
        return false;
    };
    if (!data || !out) return fail("no template");
    Reader r(data, size);
    WORD version, signature, count;
    DialogTemplate t;
    if (!r.U16(&version) || !r.U16(&signature)) return fail("template truncated");
    if (version != 1 || signature != 0xFFFF) return fail("not an extended dialog template");
    if (!r.U32(&t.helpId) || !r.U32(&t.exStyle) || !r.U32(&t.style) || !r.U16(&count) || !r.I16(&t.x) ||
        !r.I16(&t.y) || !r.I16(&t.cx) || !r.I16(&t.cy) || !r.NameOrOrd(&t.menu) ||
        !r.NameOrOrd(&t.windowClass) || !r.String(&t.title))
        return fail("template header truncated");
    if (t.style & DS_SETFONT) {
        if (!r.U16(&t.pointSize) || !r.U16(&t.weight) || !r.U8(&t.italic) || !r.U8(&t.charset) ||
            !r.String(&t.typeface))
            return fail("template font truncated");
    }
    for (WORD i = 0; i < count; ++i) {
        TemplateItem item;
        r.AlignDword();
        DWORD id;
        if (!r.U32(&item.helpId) || !r.U32(&item.exStyle) || !r.U32(&item.style) || !r.I16(&item.x) ||
            !r.I16(&item.y) || !r.I16(&item.cx) || !r.I16(&item.cy) || !r.U32(&id) ||
            !r.NameOrOrd(&item.windowClass) || !r.NameOrOrd(&item.title))
            return fail("template item truncated");
        item.id = static_cast<int>(id);
        WORD extra;
        // A 16-bit byte count is followed by that many bytes of creation data, which are copied
        // into the item.
        if (!r.U16(&extra) || !r.Bytes(extra, &item.creationData))
            return fail("template item data truncated");
        t.items.push_back(std::move(item));
    }
    *out = std::move(t);
    return true;
}

// The predefined class ordinals 0x80 to 0x85 map to their names. A named class is returned as is,
// and any other ordinal becomes "#" plus its decimal value; for example, 0x86 gives "#134".
std::string ItemClassName(const TemplateItem& item) {
    if (!item.windowClass.isOrdinal) return item.windowClass.text;
    switch (item.windowClass.ordinal) {
    case 0x80:
        return "Button";
    case 0x81:
        return "Edit";
    case 0x82:
        return "Static";
    case 0x83:
        return "ListBox";
    case 0x84:
        return "ScrollBar";
    case 0x85:
        return "ComboBox";
    default:
        return "#" + std::to_string(item.windowClass.ordinal);
    }
}

} // namespace dialog
