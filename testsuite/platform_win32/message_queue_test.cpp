// The message queue without a display: order, filters, removal, sending,
// dispatching, WM_QUIT, WM_PAINT and keyboard translation.
#include "recorder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace {

class MessageQueue : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { setenv("GLIMMER_WSI", "headless", 1); }

    void SetUp() override {
        // The log and the answer hook are shared between tests, so both are reset before the
        // windows are made.
        Log().clear();
        Answer() = nullptr;
        a_ = CreateWindowExA(0, RecordingClass(), "a", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                             nullptr, nullptr);
        b_ = CreateWindowExA(0, RecordingClass(), "b", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                             nullptr, nullptr);
        ASSERT_TRUE(a_ && b_);
        // Creation may queue messages; they are drained and the log cleared again so each test
        // sees only its own traffic.
        Drain();
        Log().clear();
    }

    void TearDown() override {
        Answer() = nullptr;
        // Some tests destroy a_ themselves.
        if (IsWindow(a_)) DestroyWindow(a_);
        if (IsWindow(b_)) DestroyWindow(b_);
        Drain();
    }

    // Empties the queue, WM_QUIT included, validating windows on the way.
    static void Drain() {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            if (m.message != WM_QUIT) DispatchMessageA(&m);
    }

    HWND a_ = nullptr, b_ = nullptr;
};

TEST_F(MessageQueue, PostedMessagesArriveInOrderAndNoRemoveLeavesThem) {
    ASSERT_TRUE(PostMessageA(a_, WM_USER + 1, 11, 0));
    ASSERT_TRUE(PostMessageA(b_, WM_USER + 2, 22, 0));
    // A null window makes a thread message with no hwnd.
    ASSERT_TRUE(PostMessageA(nullptr, WM_USER + 3, 33, 0)); // thread message

    MSG m;
    // PM_NOREMOVE returns the head twice without taking it.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
        EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 1));
        EXPECT_EQ(m.hwnd, a_);
    }
    const UINT expected[] = {WM_USER + 1, WM_USER + 2, WM_USER + 3};
    for (UINT e : expected) {
        ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(m.message, e);
        // The wParams are multiples of 11: WM_USER + 2 carries 22.
        EXPECT_EQ(m.wParam, static_cast<WPARAM>((e - WM_USER) * 11));
    }
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageQueue, FiltersPickByWindowAndRangeAndLeaveTheRest) {
    PostMessageA(a_, WM_USER + 1, 0, 0);
    PostMessageA(b_, WM_USER + 2, 0, 0);
    PostMessageA(nullptr, WM_USER + 3, 0, 0);
    PostMessageA(a_, WM_USER + 4, 0, 0);

    struct Case {
        HWND filter;
        UINT min, max;
        UINT expected;
    };
    // Each case removes one message, so order matters: after b_'s and the thread message go, the
    // range 4..4 skips WM_USER + 1 to take WM_USER + 4, and a_ then finds WM_USER + 1; the queue
    // is empty after the four.
    const Case cases[] = {
        {b_, 0, 0, WM_USER + 2},                          // one window only
        {reinterpret_cast<HWND>(-1), 0, 0, WM_USER + 3},  // thread messages only
        {nullptr, WM_USER + 4, WM_USER + 4, WM_USER + 4}, // range skips earlier messages
        {a_, 0, 0, WM_USER + 1},
    };
    for (const Case& c : cases) {
        MSG m;
        ASSERT_TRUE(PeekMessageA(&m, c.filter, c.min, c.max, PM_REMOVE)) << c.expected - WM_USER;
        EXPECT_EQ(m.message, c.expected);
    }
    MSG m;
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageQueue, SendCallsTheProcedureAtOnceAndDispatchRoutesPostedOnes) {
    // The hook claims only user messages and answers twice the wParam: 21 gives 42 here and 5
    // gives 10 below.
    Answer() = [](HWND, UINT msg, WPARAM wp, LPARAM, bool* handled) -> LRESULT {
        *handled = msg >= WM_USER;
        return static_cast<LRESULT>(wp * 2);
    };
    EXPECT_EQ(SendMessageA(b_, WM_USER + 7, 21, 0), 42);
    ASSERT_EQ(Received(b_, WM_USER + 7).size(), 1u); // reached before SendMessage returned
    MSG m;
    // SendMessage queues nothing.
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE)); // nothing queued

    PostMessageA(a_, WM_USER + 8, 5, 6);
    EXPECT_TRUE(Received(a_, WM_USER + 8).empty()); // posting does not call it
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(DispatchMessageA(&m), 10);
    auto got = Received(a_, WM_USER + 8);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].lParam, 6);
}

TEST_F(MessageQueue, QuitComesAfterPostedMessagesAndEndsGetMessage) {
    // Quit is posted first but must still come after the posted message.
    PostQuitMessage(7);
    PostMessageA(a_, WM_USER + 1, 0, 0);

    MSG m;
    // A window filter never sees WM_QUIT (it has no window).
    EXPECT_FALSE(PeekMessageA(&m, b_, 0, 0, PM_REMOVE));
    // GetMessageA returns TRUE for an ordinary message and FALSE for WM_QUIT, whose wParam is the
    // code given to PostQuitMessage.
    ASSERT_EQ(GetMessageA(&m, nullptr, 0, 0), TRUE);
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 1));
    ASSERT_EQ(GetMessageA(&m, nullptr, 0, 0), FALSE);
    EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(m.wParam, 7u);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)); // taken once
}

TEST_F(MessageQueue, GetMessageWaitsForAMessageFromAnotherThread) {
    HWND target = a_;
    // The poster sleeps 50 ms so GetMessageA is already waiting; join comes after the message has
    // arrived.
    std::thread poster([target] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        PostMessageA(target, WM_USER + 9, 99, 0);
    });
    MSG m;
    ASSERT_EQ(GetMessageA(&m, nullptr, 0, 0), TRUE);
    poster.join();
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 9));
    EXPECT_EQ(m.wParam, 99u);
}

TEST_F(MessageQueue, PaintComesLastAndStaysUntilValidated) {
    // Showing the window leaves it invalid, so a WM_PAINT is pending, yet it is delivered only
    // after the posted message.
    ShowWindow(a_, SW_SHOW);
    PostMessageA(a_, WM_USER + 1, 0, 0);
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, a_, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 1));
    for (int i = 0; i < 2; ++i) { // PM_REMOVE does not take WM_PAINT away
        ASSERT_TRUE(PeekMessageA(&m, a_, 0, 0, PM_REMOVE));
        EXPECT_EQ(m.message, static_cast<UINT>(WM_PAINT));
    }
    DispatchMessageA(&m); // DefWindowProc validates
    EXPECT_FALSE(PeekMessageA(&m, a_, 0, 0, PM_REMOVE));
    // UpdateWindow sends WM_PAINT straight to the procedure, so the log reaches two paints and
    // nothing is queued.
    InvalidateRect(a_, nullptr, FALSE);
    EXPECT_TRUE(UpdateWindow(a_));
    EXPECT_EQ(Received(a_, WM_PAINT).size(), 2u); // UpdateWindow sends it at once
    EXPECT_FALSE(PeekMessageA(&m, a_, 0, 0, PM_REMOVE));
}

TEST_F(MessageQueue, TranslateMessageTurnsKeysIntoCharactersWithTheShiftState) {
    struct Case {
        std::vector<std::pair<UINT, WPARAM>> keys; // read in this order, the last one translated
        WPARAM expected;                           // 0: no WM_CHAR
    };
    // Shift state comes from key messages already read: the shift pressed in the second case still
    // holds in the third and is released in the fourth, so '2' gives '@' but the minus key gives
    // '-'.
    const Case cases[] = {
        {{{WM_KEYDOWN, 'A'}}, 'a'},
        {{{WM_KEYDOWN, VK_SHIFT}, {WM_KEYDOWN, 'A'}}, 'A'},
        {{{WM_KEYDOWN, VK_SHIFT}, {WM_KEYDOWN, '2'}}, '@'},
        {{{WM_KEYUP, VK_SHIFT}, {WM_KEYDOWN, VK_OEM_MINUS}}, '-'},
        {{{WM_KEYDOWN, VK_RETURN}}, '\r'},
        {{{WM_KEYDOWN, VK_LEFT}}, 0},
        {{{WM_KEYUP, 'A'}}, 0},
    };
    for (const Case& c : cases) {
        for (auto [message, vk] : c.keys)
            PostMessageA(a_, message, vk, 0x00000001);
        MSG m{};
        for (size_t i = 0; i < c.keys.size(); ++i)
            ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
        // TranslateMessage returns TRUE for each key message, even one that makes no character.
        EXPECT_TRUE(TranslateMessage(&m));
        MSG next;
        bool got = PeekMessageA(&next, nullptr, 0, 0, PM_REMOVE);
        if (c.expected) {
            ASSERT_TRUE(got) << char(c.expected);
            EXPECT_EQ(next.message, static_cast<UINT>(WM_CHAR));
            EXPECT_EQ(next.wParam, c.expected);
        } else {
            EXPECT_FALSE(got && next.message == WM_CHAR);
        }
    }
    // Leaves the shift released and the queue empty for the check below.
    PostMessageA(a_, WM_KEYUP, VK_SHIFT, 0);
    Drain();
    const MSG notAKey{a_, WM_USER, 0, 0, 0, {}};
    // A message that is not a key is not translated.
    EXPECT_FALSE(TranslateMessage(&notAKey));
}

TEST_F(MessageQueue, CloseBoxDestroysTheWindowAndTheLoopEnds) {
    // The usual program: WM_DESTROY posts the quit message.
    Answer() = [](HWND, UINT msg, WPARAM, LPARAM, bool*) -> LRESULT {
        if (msg == WM_DESTROY) PostQuitMessage(3);
        return 0;
    };
    // Posted to a_ before it is destroyed; the loop below must never see it.
    PostMessageA(a_, WM_USER + 1, 0, 0); // dropped with the window
    // The close command leads to WM_CLOSE, then WM_DESTROY, whose handler here posts quit code 3,
    // and WM_NCDESTROY.
    SendMessageA(a_, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(a_));
    EXPECT_EQ(Sequence(a_, {WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY, WM_NCDESTROY}),
              (std::vector<UINT>{WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY, WM_NCDESTROY}));
    // Cleared so the loop below runs with no hook.
    Answer() = nullptr;
    MSG m;
    int dispatched = 0;
    // Only WM_QUIT is left, so the loop ends without dispatching anything and m carries code 3.
    while (GetMessageA(&m, nullptr, 0, 0)) {
        DispatchMessageA(&m);
        ++dispatched;
    }
    EXPECT_EQ(m.wParam, 3u);
    EXPECT_TRUE(Received(a_, WM_USER + 1).empty());
    EXPECT_EQ(dispatched, 0);
}

TEST_F(MessageQueue, BadWindowHandlesAreErrors) {
    HWND gone = a_;
    DestroyWindow(gone);
    SetLastError(0);
    // A destroyed window's handle is refused: PostMessage fails with ERROR_INVALID_WINDOW_HANDLE,
    // GetMessage returns -1 and SendMessage returns 0.
    EXPECT_FALSE(PostMessageA(gone, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    MSG m;
    EXPECT_EQ(GetMessageA(&m, gone, 0, 0), -1);
    EXPECT_EQ(SendMessageA(gone, WM_USER, 0, 0), 0);
}

} // namespace
