/*
 * Checks the D3DX buffer object through its COM-style interface. Creation zero-fills the requested
 * bytes, QueryInterface for the buffer's own ID returns the same object and adds a reference, and
 * an unknown ID fails with the out pointer cleared. Release returns the remaining count. A
 * zero-size buffer still has a non-null pointer, and a null out pointer is rejected.
 */
#include <d3dx9core.h>

#include <gtest/gtest.h>

#include <cstring>

TEST(D3DXBuffer, HoldsZeroedBytesAndCountsReferences) {
    LPD3DXBUFFER buf = nullptr;
    ASSERT_EQ(D3DXCreateBuffer(64, &buf), S_OK);
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(buf->GetBufferSize(), 64u);
    const unsigned char* p = static_cast<const unsigned char*>(buf->GetBufferPointer());
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(p[i], 0);
    // Eight bytes include the terminating zero, so the string compare after the QueryInterface
    // round trip sees exactly the text written.
    std::memcpy(buf->GetBufferPointer(), "message", 8);

    void* same = nullptr;
    ASSERT_EQ(buf->QueryInterface(IID_ID3DXBuffer, &same), S_OK);
    EXPECT_EQ(same, buf);
    // QueryInterface raised the count to two, so this Release leaves one and the data must still
    // be readable.
    EXPECT_EQ(buf->Release(), 1u);
    EXPECT_STREQ(static_cast<const char*>(buf->GetBufferPointer()), "message");
    const GUID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    void* none = buf;
    EXPECT_EQ(buf->QueryInterface(other, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(buf->Release(), 0u);
}

TEST(D3DXBuffer, EmptyBufferAndBadArguments) {
    LPD3DXBUFFER buf = nullptr;
    ASSERT_EQ(D3DXCreateBuffer(0, &buf), S_OK);
    EXPECT_EQ(buf->GetBufferSize(), 0u);
    EXPECT_NE(buf->GetBufferPointer(), nullptr);
    buf->Release();
    EXPECT_EQ(D3DXCreateBuffer(4, nullptr), E_POINTER);
}
