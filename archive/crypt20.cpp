/*
 * The key set-up seeds four key words, permutes a copy of the fixed substitution table with
 * CRC-table values of password byte pairs, builds the byte-lane tables Substitute reads, then
 * encrypts the zero-padded password so its cipher text is absorbed into the key words. Each block
 * is whitened with the key words, run through 32 rounds that cycle the key words as round keys,
 * written with its halves swapped, and its cipher text absorbed; decryption absorbs the saved
 * input, so both directions advance the key words identically.
 */
#include "crypt20.h"

#include "crc32.h"

#include <bit>
#include <cstring>
#include <vector>

namespace glimmer::rar {
namespace {

// The block loops run four rounds per iteration, so this must stay a multiple of four.
constexpr int kRounds = 32;

const uint8_t kInitialSubstitution[256] = {
    215, 19,  149, 35,  73,  197, 192, 205, 249, 28,  16,  119, 48,  221, 2,   42,  232, 1,   177, 233,
    14,  88,  219, 25,  223, 195, 244, 90,  87,  239, 153, 137, 255, 199, 147, 70,  92,  66,  246, 13,
    216, 40,  62,  29,  217, 230, 86,  6,   71,  24,  171, 196, 101, 113, 218, 123, 93,  91,  163, 178,
    202, 67,  44,  235, 107, 250, 75,  234, 49,  167, 125, 211, 83,  114, 157, 144, 32,  193, 143, 36,
    158, 124, 247, 187, 89,  214, 141, 47,  121, 228, 61,  130, 213, 194, 174, 251, 97,  110, 54,  229,
    115, 57,  152, 94,  105, 243, 212, 55,  209, 245, 63,  11,  164, 200, 31,  156, 81,  176, 227, 21,
    76,  99,  139, 188, 127, 17,  248, 51,  207, 120, 189, 210, 8,   226, 41,  72,  183, 203, 135, 165,
    166, 60,  98,  7,   122, 38,  155, 170, 69,  172, 252, 238, 39,  134, 59,  128, 236, 27,  240, 80,
    131, 3,   85,  206, 145, 79,  154, 142, 159, 220, 201, 133, 74,  64,  20,  129, 224, 185, 138, 103,
    173, 182, 43,  34,  254, 82,  198, 151, 231, 180, 58,  10,  118, 26,  102, 12,  50,  132, 22,  191,
    136, 111, 162, 179, 45,  4,   148, 108, 161, 56,  78,  126, 242, 222, 15,  175, 146, 23,  33,  241,
    181, 190, 77,  225, 0,   46,  169, 186, 68,  95,  237, 65,  53,  208, 253, 168, 9,   18,  100, 52,
    116, 184, 160, 96,  109, 37,  30,  106, 140, 104, 150, 5,   204, 117, 112, 84};

uint32_t LoadLE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void StoreLE32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

} // namespace

const uint8_t* Rar20Cipher::InitialSubstitution() {
    return kInitialSubstitution;
}

Rar20Cipher::Rar20Cipher(const char* password) {
    key_[0] = 0xD3A3B879u;
    key_[1] = 0x3F6D12F7u;
    key_[2] = 0x7515A235u;
    key_[3] = 0xA4E7F123u;
    std::memcpy(subst_, kInitialSubstitution, sizeof(subst_));

    // Only bytes before the first NUL count; an empty password leaves the table unpermuted and
    // encrypts no block.
    const size_t length = std::strlen(password);
    // Zero padding: the permutation reads one byte past odd lengths, and the
    // password is run through the cipher in whole blocks.
    std::vector<uint8_t> psw((length / kBlockSize + 1) * kBlockSize, 0);
    std::memcpy(psw.data(), password, length);

    const uint32_t* crc = Crc32Table();
    // For every j, each password byte pair picks two table positions from low bytes of the CRC
    // table; the inner loop walks n1 forward to n2 with wrap-around, swapping entries at distances
    // that grow with k, so equal picks swap nothing.
    for (uint32_t j = 0; j < 256; ++j) {
        for (size_t i = 0; i < length; i += 2) {
            uint32_t n1 = crc[(psw[i] - j) & 0xFF] & 0xFF;
            const uint32_t n2 = crc[(psw[i + 1] + j) & 0xFF] & 0xFF;
            for (uint32_t k = 1; n1 != n2; n1 = (n1 + 1) & 0xFF, ++k)
                std::swap(subst_[n1], subst_[(n1 + i + k) & 0xFF]);
        }
    }
    // Substitute reads only these lane tables, so they are built after the permutation is final.
    for (int lane = 0; lane < 4; ++lane)
        for (int v = 0; v < 256; ++v)
            subst32_[lane][v] = uint32_t(subst_[v]) << (8 * lane);
    // Only the cipher text absorbed into key_ matters here; a 16-byte password encrypts one block,
    // since i stops below length.
    for (size_t i = 0; i < length; i += kBlockSize)
        EncryptBlock(&psw[i]);
}

// One round: the right half is mixed into the left through the substitution.
#define GLIMMER_RAR20_ROUND(k)                                                                               \
    do {                                                                                                     \
        const uint32_t ta = a ^ Substitute((c + std::rotl(d, 11)) ^ (k));                                    \
        const uint32_t tb = b ^ Substitute((d ^ std::rotl(c, 17)) + (k));                                    \
        a = c;                                                                                               \
        b = d;                                                                                               \
        c = ta;                                                                                              \
        d = tb;                                                                                              \
    } while (0)

// XORs the CRC-table entry of each byte into the key word for its position modulo 4.
void Rar20Cipher::AbsorbCipherText(const uint8_t* block) {
    const uint32_t* crc = Crc32Table();
    for (size_t i = 0; i < kBlockSize; i += 4) {
        key_[0] ^= crc[block[i]];
        key_[1] ^= crc[block[i + 1]];
        key_[2] ^= crc[block[i + 2]];
        key_[3] ^= crc[block[i + 3]];
    }
}

void Rar20Cipher::EncryptBlock(uint8_t* block) {
    uint32_t a = LoadLE32(block) ^ key_[0], b = LoadLE32(block + 4) ^ key_[1];
    uint32_t c = LoadLE32(block + 8) ^ key_[2], d = LoadLE32(block + 12) ^ key_[3];
    for (int n = 0; n < kRounds; n += 4) {
        GLIMMER_RAR20_ROUND(key_[0]);
        GLIMMER_RAR20_ROUND(key_[1]);
        GLIMMER_RAR20_ROUND(key_[2]);
        GLIMMER_RAR20_ROUND(key_[3]);
    }
    // Output takes c and d before a and b and whitens them with the key words again; DecryptBlock
    // writes the same layout.
    StoreLE32(block, c ^ key_[0]);
    StoreLE32(block + 4, d ^ key_[1]);
    StoreLE32(block + 8, a ^ key_[2]);
    StoreLE32(block + 12, b ^ key_[3]);
    // Absorbing after the block is written keys the next block by this block's cipher text.
    AbsorbCipherText(block);
}

void Rar20Cipher::DecryptBlock(uint8_t* block) {
    uint8_t cipherText[kBlockSize];
    // Saved before being overwritten, because the key words must absorb the cipher text, as in
    // encryption, to stay in step.
    std::memcpy(cipherText, block, kBlockSize);
    uint32_t a = LoadLE32(block) ^ key_[0], b = LoadLE32(block + 4) ^ key_[1];
    uint32_t c = LoadLE32(block + 8) ^ key_[2], d = LoadLE32(block + 12) ^ key_[3];
    // The same rounds with the round keys in reverse order.
    for (int n = 0; n < kRounds; n += 4) {
        GLIMMER_RAR20_ROUND(key_[3]);
        GLIMMER_RAR20_ROUND(key_[2]);
        GLIMMER_RAR20_ROUND(key_[1]);
        GLIMMER_RAR20_ROUND(key_[0]);
    }
    StoreLE32(block, c ^ key_[0]);
    StoreLE32(block + 4, d ^ key_[1]);
    StoreLE32(block + 8, a ^ key_[2]);
    StoreLE32(block + 12, b ^ key_[3]);
    AbsorbCipherText(cipherText);
}

#undef GLIMMER_RAR20_ROUND

// With size 20, only bytes 0..15 are encrypted and bytes 16..19 stay as they are.
void Rar20Cipher::Encrypt(uint8_t* data, size_t size) {
    for (size_t i = 0; i + kBlockSize <= size; i += kBlockSize)
        EncryptBlock(data + i);
}

void Rar20Cipher::Decrypt(uint8_t* data, size_t size) {
    for (size_t i = 0; i + kBlockSize <= size; i += kBlockSize)
        DecryptBlock(data + i);
}

} // namespace glimmer::rar
