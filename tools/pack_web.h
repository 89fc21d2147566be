// The browser form of orva pack (tools/pack_web.cpp).
#pragma once

struct TCommandLine;

// Writes the game's web folder (or, with singleFile, one HTML file) to line.Output; line.Player
// names the web runtime's folder (default: web_runtime beside orva). Answers the exit code.
int RunPackWeb(const TCommandLine& line, bool singleFile);
