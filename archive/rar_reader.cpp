#include "rar_reader.h"

#include "bit_input.h"
#include "crc32.h"
#include "crypt20.h"
#include "unpack20.h"

#include <cstring>
#include <memory>
#include <new>
#include <optional>

namespace glimmer::rar {
namespace {

// Every bit of RAR 2.0 data yields at most one match, of at most 260 bytes;
// a larger claimed size cannot be genuine.
constexpr uint64_t kMaxExpansionPerByte = 8 * 260;

bool NamesEqual(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

bool IsRar20Version(uint8_t v) {
    return v == 20 || v == 26;
}

// Checks that this reader can decode the entry and that its sizes are sane.
Status CheckEntry(const FileEntry& e, uint64_t archiveSize) {
    if (e.IsSplit()) return Status::kUnsupported;
    if (e.method < kMethodStore || e.method > kMethodBest) return Status::kUnsupported;
    if (!e.IsStored() && !IsRar20Version(e.unpVer)) return Status::kUnsupported;
    if (e.IsEncrypted() && (!IsRar20Version(e.unpVer) || (e.flags & kFileSalt))) return Status::kUnsupported;
    if (e.packSize > archiveSize || e.dataOffset > archiveSize - e.packSize) return Status::kTruncated;
    if (e.unpSize > kMaxEntrySize) return Status::kTooLarge;
    if (e.IsEncrypted() && e.packSize % Rar20Cipher::kBlockSize != 0) return Status::kBadData;
    if (e.IsStored() ? e.unpSize > e.packSize : e.unpSize > e.packSize * kMaxExpansionPerByte)
        return Status::kTooLarge;
    return Status::kOk;
}

// The cipher state right after key set-up from the password. The set-up is
// costly and the same for every entry, so it is done once per extraction, and
// only when an encrypted entry needs it.
class KeySchedule {
  public:
    explicit KeySchedule(const char* password) : password_(password ? password : "") {}
    const Rar20Cipher& Get() {
        if (!cipher_) cipher_.emplace(password_);
        return *cipher_;
    }

  private:
    const char* password_;
    std::optional<Rar20Cipher> cipher_;
};

// Reads (and decrypts) an entry's packed bytes, followed by zero padding for
// the bit reader.
Status ReadPacked(ByteSource& source, const FileEntry& e, KeySchedule& keys, std::vector<uint8_t>* packed) {
    try {
        packed->assign(size_t(e.packSize) + BitInput::kPadding, 0);
    } catch (const std::bad_alloc&) {
        return Status::kNoMemory;
    }
    if (!source.ReadAt(e.dataOffset, packed->data(), size_t(e.packSize))) return Status::kTruncated;
    if (e.IsEncrypted()) {
        Rar20Cipher cipher = keys.Get();
        cipher.Decrypt(packed->data(), size_t(e.packSize));
    }
    return Status::kOk;
}

Status ToStatus(UnpackResult r) {
    switch (r) {
    case UnpackResult::Ok:
        return Status::kOk;
    case UnpackResult::Truncated:
        return Status::kTruncated;
    case UnpackResult::BadData:
    case UnpackResult::BadDistance:
        return Status::kBadData;
    case UnpackResult::NoMemory:
        return Status::kNoMemory;
    }
    return Status::kBadData;
}

// Produces one entry's bytes into out. The CRC of an entry decoded only to
// advance a solid stream need not be checked: any damage that matters shows in
// the CRC of the entry asked for.
Status DecodeEntry(ByteSource& source, const FileEntry& e, KeySchedule& keys, Unpack20& unpack,
                   bool solidArchive, bool checkCrc, MallocBuffer* out) {
    std::vector<uint8_t> packed;
    Status s = ReadPacked(source, e, keys, &packed);
    if (s != Status::kOk) return s;
    const size_t size = size_t(e.unpSize);
    if (e.IsStored()) {
        // Never more than the packed bytes already in memory (CheckEntry).
        if (!out->Allocate(size)) return Status::kNoMemory;
        if (size) std::memcpy(out->data(), packed.data(), size);
    } else {
        s = ToStatus(unpack.Decode(packed.data(), size_t(e.packSize), out, size, solidArchive && e.IsSolid(),
                                   solidArchive));
        if (s != Status::kOk) return s;
    }
    return !checkCrc || Crc32(out->data(), size) == e.crc ? Status::kOk : Status::kCrcMismatch;
}

} // namespace

bool MallocBuffer::Allocate(size_t size) {
    std::free(data_);
    data_ = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    size_ = data_ ? size : 0;
    return data_ != nullptr;
}

bool MallocBuffer::Resize(size_t size) {
    auto* grown = static_cast<uint8_t*>(std::realloc(data_, size ? size : 1));
    if (!grown) return false;
    data_ = grown;
    size_ = size;
    return true;
}

Status ListArchive(ByteSource& source, ArchiveListing* listing) {
    HeaderReader reader(source);
    Status s = reader.Open();
    if (s != Status::kOk) return s;
    listing->mainFlags = reader.MainFlags();
    listing->entries.clear();
    for (;;) {
        FileEntry e;
        s = reader.Next(&e);
        if (s == Status::kEnd) return Status::kOk;
        if (s != Status::kOk) return s;
        listing->entries.push_back(std::move(e));
    }
}

Status ExtractEntry(ByteSource& source, const char* entryName, const char* password, MallocBuffer* out) {
    HeaderReader reader(source);
    Status s = reader.Open();
    if (s != Status::kOk) return s;
    const bool solidArchive = reader.IsSolid();

    // In a solid archive an entry depends on the compressed entries before it,
    // back to the last one that starts afresh; those are collected on the way.
    std::vector<FileEntry> chain;
    FileEntry target;
    for (;;) {
        FileEntry e;
        s = reader.Next(&e);
        if (s == Status::kEnd) return Status::kNotFound;
        if (s != Status::kOk) return s;
        if (e.IsDirectory()) continue;
        if (NamesEqual(e.name, entryName)) {
            target = std::move(e);
            break;
        }
        if (solidArchive && !e.IsStored()) {
            if (!e.IsSolid()) chain.clear();
            chain.push_back(std::move(e));
        }
    }
    if (!solidArchive || target.IsStored() || !target.IsSolid()) chain.clear();

    s = CheckEntry(target, source.Size());
    if (s != Status::kOk) return s;
    auto unpack = std::make_unique<Unpack20>();
    KeySchedule keys(password);
    for (const FileEntry& e : chain) {
        s = CheckEntry(e, source.Size());
        if (s != Status::kOk) return s;
        MallocBuffer scratch;
        s = DecodeEntry(source, e, keys, *unpack, solidArchive, false, &scratch);
        if (s != Status::kOk) return s;
    }

    s = DecodeEntry(source, target, keys, *unpack, solidArchive, true, out);
    if (s != Status::kOk) out->Reset();
    return s;
}

} // namespace glimmer::rar
