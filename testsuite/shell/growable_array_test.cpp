/*
 * Tests a growable array in two modes, copying fixed-size values or storing caller-owned pointers,
 * and a bounded string copy that truncates and always terminates.
 */
#include <gtest/gtest.h>

#include "growable_array.h"

#include <cstring>

TEST(GrowableArray, ValuesGrowFrom16To32KeepingOrder) {
    struct Mode {
        DWORD width, height;
    };
    GrowableArray modes(false, sizeof(Mode));
    for (DWORD i = 0; i < 17; ++i) {
        Mode m{640 + i, 480 + i};
        ASSERT_EQ(modes.Add(&m), S_OK);
        // Capacity goes from 16 to 32 on the 17th Add.
        EXPECT_EQ(modes.Capacity(), i < 16 ? 16 : 32);
    }
    ASSERT_EQ(modes.Count(), 17);
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(static_cast<Mode*>(modes.GetAt(i))->width, 640u + i);
    // Contains compares the copied bytes; 650 x 490 was added at i = 10.
    Mode present{650, 490}, absent{650, 491};
    EXPECT_TRUE(modes.Contains(&present));
    EXPECT_FALSE(modes.Contains(&absent));
}

TEST(GrowableArray, PointersAreStoredNotCopiedOrOwned) {
    int a = 1, b = 2;
    GrowableArray list(true, 123);
    // In pointer mode the size argument is ignored, and the element size is 4.
    EXPECT_EQ(list.nElementSize, 4);
    list.Add(&a);
    list.Add(&b);
    EXPECT_EQ(list.GetAt(1), &b);
    EXPECT_TRUE(list.Contains(&a));
    // Pointer mode compares addresses, not the values they point to.
    int c = 1; // same value, other object
    EXPECT_FALSE(list.Contains(&c));
}

TEST(GrowableArray, ZeroElementSizeFails) {
    GrowableArray empty(false, 0);
    int x = 0;
    EXPECT_EQ(empty.Add(&x), E_FAIL);
    EXPECT_EQ(empty.Count(), 0);
}

TEST(CopyStringBounded, CutsAndAlwaysTerminates) {
    char dest[6];
    memset(dest, '#', sizeof(dest));
    // A size of 6 keeps five characters plus the terminator.
    EXPECT_EQ(CopyStringBounded(dest, "abcdefgh", 6), S_OK);
    EXPECT_STREQ(dest, "abcde");
    EXPECT_EQ(CopyStringBounded(dest, "ab", 6), S_OK);
    EXPECT_STREQ(dest, "ab");
    // A size of 1 leaves room only for the terminator.
    EXPECT_EQ(CopyStringBounded(dest, "x", 1), S_OK);
    EXPECT_STREQ(dest, "");
    // A zero size or a null pointer is rejected.
    EXPECT_EQ(CopyStringBounded(dest, "x", 0), E_INVALIDARG);
    EXPECT_EQ(CopyStringBounded(nullptr, "x", 4), E_INVALIDARG);
    EXPECT_EQ(CopyStringBounded(dest, nullptr, 4), E_INVALIDARG);
}
