// The start-up table: every subsystem comes up in a fixed order, and goes down in reverse.
// It sits at the top of the engine because it names every class of every layer below.
#pragma once

// Runs the start-up table: the platform (timer, key map, video) and the OpenGL binding when
// `withPlatform` is set (the programs; tests and tools pass false), then the class registry,
// the expression stack and the synthesizer's tables. A second call does nothing.
void StartEngine(bool withPlatform);
// Releases what start-up made, in reverse order.
void StopEngine();
