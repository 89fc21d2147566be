// Projects that build and run as the engine's rules say, but not as their authors expect: a
// particle emitter that shifts the drawing after it, a noise sound too quiet to hear, a collision
// check defined on every frame, a collision box written as a rectangle, a model at or behind the
// camera, a model with lists that nothing spawns. Each is a warning at the component, with the fix.
#pragma once
#include "authoring/diagnostics.h"
#include "authoring/model.h"

void TrapWarnings(TAuthNode* root, TDiagnostics* diagnostics);

// How loud Osc1's noise plays, as a share of full scale: the average level of a held noise value
// (what remains after any filter, and what the ear hears) at `frequency` Hz, for a sound of
// `volume` (0-1). 1 at full volume.
double NoiseLevel(double volume, double frequency);
