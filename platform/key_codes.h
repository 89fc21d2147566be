// The engine's key numbers: Windows' virtual-key codes, which games name in their key tests and
// recordings keep. Every back end turns its own key events into these.
#pragma once
#include <cstdint>

constexpr uint8_t VkBack = 8;
constexpr uint8_t VkTab = 9;
constexpr uint8_t VkReturn = 13;
constexpr uint8_t VkShift = 16;
constexpr uint8_t VkControl = 17;
constexpr uint8_t VkMenu = 18;  // Alt
constexpr uint8_t VkPause = 19;
constexpr uint8_t VkCapital = 20;
constexpr uint8_t VkEscape = 27;
constexpr uint8_t VkSpace = 32;
constexpr uint8_t VkPrior = 33;  // Page Up
constexpr uint8_t VkNext = 34;   // Page Down
constexpr uint8_t VkEnd = 35;
constexpr uint8_t VkHome = 36;
constexpr uint8_t VkLeft = 37;
constexpr uint8_t VkUp = 38;
constexpr uint8_t VkRight = 39;
constexpr uint8_t VkDown = 40;
constexpr uint8_t VkSnapshot = 44;  // Print Screen
constexpr uint8_t VkInsert = 45;
constexpr uint8_t VkDelete = 46;
constexpr uint8_t Vk0 = '0';  // digits and capital letters are their own characters
constexpr uint8_t VkA = 'A';
constexpr uint8_t VkLeftWindows = 91;
constexpr uint8_t VkRightWindows = 92;
constexpr uint8_t VkApps = 93;
constexpr uint8_t VkNumpad0 = 96;  // to VkNumpad0 + 9
constexpr uint8_t VkMultiply = 106;
constexpr uint8_t VkAdd = 107;
constexpr uint8_t VkSubtract = 109;
constexpr uint8_t VkDecimal = 110;
constexpr uint8_t VkDivide = 111;
constexpr uint8_t VkF1 = 112;   // to VkF1 + 11 (F12)
constexpr uint8_t VkF13 = 124;  // to VkF13 + 11 (F24)
constexpr uint8_t VkNumLock = 144;
constexpr uint8_t VkScroll = 145;
constexpr uint8_t VkSemicolon = 186;
constexpr uint8_t VkEquals = 187;
constexpr uint8_t VkComma = 188;
constexpr uint8_t VkMinus = 189;
constexpr uint8_t VkPeriod = 190;
constexpr uint8_t VkSlash = 191;
constexpr uint8_t VkBackquote = 192;
constexpr uint8_t VkLeftBracket = 219;
constexpr uint8_t VkBackslash = 220;
constexpr uint8_t VkRightBracket = 221;
constexpr uint8_t VkQuote = 222;

// The mouse buttons share KeyState with the keys, in slots of their own.
constexpr uint8_t VkLeftButton = 123;
constexpr uint8_t VkRightButton = 125;
