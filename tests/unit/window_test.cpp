// The pure parts of the window layer: the key map, the virtual-key numbers of SDL keys, the
// window procedure's effect on key and mouse state, the screen saver's end rule and the
// preview host argument.
#include <SDL_keycode.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/sdl_window.h"
#include "platform/window.h"

namespace {

TWindowMessage Msg(TMessageKind kind, uint32_t wParam = 0, uint32_t lParam = 0) { return {kind, wParam, lParam}; }
uint32_t Point(int x, int y) { return static_cast<uint32_t>(x) | (static_cast<uint32_t>(y) << 16); }

class WindowState : public ::testing::Test {
 protected:
  void SetUp() override {
    FillKeyMap(KeyMap);
    std::memset(KeyState, 0, sizeof KeyState);
    SettleKeys();
    LastMousePoint = {0, 0};
    TakeQuitMessage();
  }
  void TearDown() override { TakeQuitMessage(); }
};

TEST(KeyMapTable, CharactersNameTheirKeys) {
  uint8_t map[256];
  FillKeyMap(map);
  struct Case {
    char character;
    uint8_t key;
  } cases[] = {
      {'a', 'A'}, {'z', 'Z'}, {'A', 'A'}, {'0', '0'}, {' ', 32}, {'^', 38},
      {'_', 40},  {'<', 37},  {'>', 39},  {'{', 123}, {'}', 125},
  };
  for (const Case& c : cases) EXPECT_EQ(map[static_cast<uint8_t>(c.character)], c.key) << c.character;
  EXPECT_EQ(map[255], 255);
}

TEST(VirtualKeys, SdlKeysMapToTheirVirtualKeyNumbers) {
  struct Case {
    int32_t sdl;
    uint8_t key;
  } cases[] = {
      {SDLK_a, 65},      {SDLK_z, 90},       {SDLK_0, 48},     {SDLK_9, 57},     {SDLK_LEFT, 37},
      {SDLK_UP, 38},     {SDLK_RIGHT, 39},   {SDLK_DOWN, 40},  {SDLK_ESCAPE, 27}, {SDLK_SPACE, 32},
      {SDLK_F1, 112},    {SDLK_F12, 123},    {SDLK_RETURN, 13}, {SDLK_LSHIFT, 16}, {SDLK_RCTRL, 17},
      {SDLK_KP_0, 96},   {SDLK_KP_9, 105},   {SDLK_F13, 124},  {SDLK_UNKNOWN, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(VirtualKeyOf(c.sdl), c.key) << "SDL key " << c.sdl;
}

TEST_F(WindowState, KeysAndButtonsThroughTheKeyMap) {
  WindowProcedure(Msg(MsgKeyDown, 'A'));
  EXPECT_EQ(IsKeyDown('a'), 1);
  EXPECT_EQ(IsKeyDown('A'), 1);
  SettleKeys();
  WindowProcedure(Msg(MsgKeyUp, 'A'));
  EXPECT_EQ(IsKeyDown('a'), 0);

  WindowProcedure(Msg(MsgKeyDown, 38));
  EXPECT_EQ(IsKeyDown('^'), 1);

  // The left button shares its entry with F12.
  WindowProcedure(Msg(MsgLButtonDown));
  EXPECT_EQ(IsKeyDown('{'), 1);
  SettleKeys();
  WindowProcedure(Msg(MsgKeyUp, 123));
  EXPECT_EQ(IsKeyDown('{'), 0);
  WindowProcedure(Msg(MsgRButtonDown));
  EXPECT_EQ(IsKeyDown('}'), 1);
  SettleKeys();
  WindowProcedure(Msg(MsgRButtonUp));
  EXPECT_EQ(IsKeyDown('}'), 0);
  EXPECT_FALSE(QuitPosted());
}

// The tap latch: each case is a run of frames, each frame the messages that arrived before it;
// what the frame reads of the key is checked, then the frame ends (SettleKeys).
TEST_F(WindowState, NoTapIsLostAndHeldKeysLetGoAtOnce) {
  constexpr uint32_t A = 'A';
  TWindowMessage down = Msg(MsgKeyDown, A), up = Msg(MsgKeyUp, A);
  struct Case {
    const char* what;
    std::vector<std::vector<TWindowMessage>> frames;
    std::vector<uint8_t> reads;
  } cases[] = {
      {"a tap between two frames is down for one frame", {{down, up}, {}, {}}, {1, 0, 0}},
      {"two taps between two frames are one frame's press", {{down, up, down, up}, {}}, {1, 0}},
      {"a tap then a press that stays", {{down, up, down}, {}, {up}}, {1, 1, 0}},
      {"a held key lets go at once", {{down}, {}, {up}, {}}, {1, 1, 0, 0}},
      {"a held key let go and pressed again reads held", {{down}, {up, down}, {up}}, {1, 1, 0}},
      {"key repeats of a held key are no new press", {{down}, {down, down, up}, {}}, {1, 0, 0}},
      {"taps in consecutive gaps each count", {{down, up}, {down, up}, {}}, {1, 1, 0}},
      {"a mouse click between two frames",
       {{Msg(MsgLButtonDown), Msg(MsgLButtonUp)}, {}},
       {1, 0}},
  };
  for (const Case& c : cases) {
    std::memset(KeyState, 0, sizeof KeyState);
    SettleKeys();
    uint8_t key = c.frames[0][0].Kind == MsgLButtonDown ? 123 : A;
    for (size_t f = 0; f < c.frames.size(); ++f) {
      for (const TWindowMessage& m : c.frames[f]) WindowProcedure(m);
      EXPECT_EQ(KeyState[key], c.reads[f]) << c.what << ", frame " << f;
      SettleKeys();
    }
  }
}

TEST_F(WindowState, EscapeReleaseAndClosingPostTheQuitMessage) {
  WindowProcedure(Msg(MsgKeyDown, 27));
  EXPECT_FALSE(QuitPosted());
  WindowProcedure(Msg(MsgKeyUp, 27));
  EXPECT_TRUE(TakeQuitMessage());
  EXPECT_FALSE(QuitPosted());
  for (TMessageKind kind : {MsgClose, MsgDestroy}) {
    WindowProcedure(Msg(kind));
    EXPECT_TRUE(TakeQuitMessage()) << int(kind);
  }
}

TEST_F(WindowState, MouseMovesCarryUnsignedHalves) {
  WindowProcedure(Msg(MsgMouseMove, 0, Point(799, 599)));
  EXPECT_EQ(LastMousePoint.X, 799);
  EXPECT_EQ(LastMousePoint.Y, 599);
  WindowProcedure(Msg(MsgMouseMove, 0, 0xFFFFFFFFu));
  EXPECT_EQ(LastMousePoint.X, 65535);
  EXPECT_EQ(LastMousePoint.Y, 65535);
}

TEST_F(WindowState, ScreensaverEndsOnKeysFocusAndJumpsOfMoreThanFivePixels) {
  LastMousePoint = {100, 100};
  struct Case {
    TWindowMessage message;
    bool ends;
  } cases[] = {
      {Msg(MsgKeyDown, 'A'), true},
      {Msg(MsgActivate), true},
      {Msg(MsgKeyUp, 'A'), false},
      {Msg(MsgMouseMove, 0, Point(105, 95)), false},
      {Msg(MsgMouseMove, 0, Point(106, 100)), true},
      {Msg(MsgMouseMove, 0, Point(100, 94)), true},
      {Msg(MsgLButtonDown), false},
  };
  for (const Case& c : cases) EXPECT_EQ(EndsScreensaver(c.message), c.ends) << int(c.message.Kind);

  // A slow drift compares each move with the one before it, so it never ends the loop.
  for (int x = 102; x < 200; x += 2) {
    TWindowMessage move = Msg(MsgMouseMove, 0, Point(x, 100));
    ASSERT_FALSE(EndsScreensaver(move)) << x;
    WindowProcedure(move);
  }
}

TEST(PreviewParent, FirstArgumentStartingWithADigit) {
  struct Case {
    std::vector<const char*> args;
    uint64_t expected;
  } cases[] = {
      {{"screensaver", "/p", "1234"}, 1234},
      {{"screensaver", "/p", "1234abc"}, 0},         // the whole argument or nothing
      {{"screensaver", "/p", "0"}, 0},
      {{"screensaver", "/p", "0x"}, 0},
      {{"screensaver", "/p", "0x1a00003"}, 0x1a00003},  // X11 tools print ids in hexadecimal
      {{"screensaver", "/p", "0X1A"}, 0x1a},
      {{"screensaver", "/p"}, 0},
      {{"screensaver", "/p", "", "1234"}, 0},          // the search ends at an empty argument
      {{"screensaver", "/p", "x", "77"}, 77},
      {{"screensaver", "/p", "99999999999"}, 0},       // no window has such an id
      {{"1234", "/p"}, 0},                              // the program path is not searched
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindPreviewParent(static_cast<int>(c.args.size()), c.args.data()), c.expected)
        << (c.args.size() > 2 ? c.args[2] : "(none)");
}

}  // namespace
