// Windows takes wide (UTF-16) names at its system calls; the engine keeps UTF-8 inside.
#pragma once
#include <string>

std::wstring WideOf(const char* utf8);
std::string Utf8Of(const wchar_t* wide);
