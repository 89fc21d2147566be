// Being asked to end from outside: SIGTERM and SIGINT on POSIX systems, the console's Ctrl+C
// and close events elsewhere. The window layer turns the request into its quit message.
#pragma once

// Installs the handlers. From then on a request sets the flag below, which the message loop
// reads as a quit message; should the program be busy elsewhere (building content), it ends
// with status 0 within half a second.
void EndOnTermSignals();
// Whether an end was asked for.
bool TermSignalled();
