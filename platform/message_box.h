// A modal message box with one OK button: how fatal errors reach a player who started the game
// from a desktop rather than a terminal.
#pragma once
#include <cstdint>

// Shows the box and waits for OK (Return, Escape, space, a click on OK or closing the box).
// `owner` is the window it belongs to (the back end's own handle), 0 for none. False when there
// is nowhere to show it (no display).
bool ShowMessageBox(const char* caption, const char* message, uint64_t owner);
