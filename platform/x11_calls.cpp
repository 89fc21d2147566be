/*
 * Loads libX11 on first need and fills X with the calls it names.
 */
#include "platform/x11_calls.h"

TX11Calls X;

bool BindX11() { return BindLibraryCalls("libX11.so.6", ORVA_X11_CALLS(ORVA_LIBRARY_NAME), &X, sizeof X / sizeof(void*)); }
