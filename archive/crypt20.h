// The 16-byte block cipher that protects RAR 2.0 encrypted entries.
//
// A key set-up from the password fills four 32-bit key words and permutes a
// 256-byte substitution table; every block is then transformed in 32 rounds,
// and after each block the key words absorb the cipher text of that block, so
// blocks must be processed in order from the start of the entry.
#pragma once

#include <cstddef>
#include <cstdint>

namespace glimmer::rar {

class Rar20Cipher {
  public:
    static constexpr size_t kBlockSize = 16;

    // Key set-up from a NUL-terminated password (bytes taken as they are).
    explicit Rar20Cipher(const char* password);

    void EncryptBlock(uint8_t* block);
    void DecryptBlock(uint8_t* block);
    // size must be a multiple of kBlockSize.
    void Encrypt(uint8_t* data, size_t size);
    void Decrypt(uint8_t* data, size_t size);

    const uint32_t* Keys() const { return key_; }
    // The unkeyed substitution table, for checking against its known CRC.
    static const uint8_t* InitialSubstitution();

  private:
    uint32_t Substitute(uint32_t v) const {
        return subst32_[0][v & 0xFF] | subst32_[1][(v >> 8) & 0xFF] | subst32_[2][(v >> 16) & 0xFF] |
               subst32_[3][v >> 24];
    }
    void AbsorbCipherText(const uint8_t* block);

    uint32_t key_[4];
    uint8_t subst_[256];
    // subst_ widened and shifted into each byte lane, for whole-word substitution.
    uint32_t subst32_[4][256];
};

} // namespace glimmer::rar
