// The start-up table: every subsystem comes up in a fixed order, and goes down in reverse.
#pragma once

// Each subsystem's start-up step (defined in its own folder).
void RegisterBitmapClasses();           // 1
void StartExpressions();                // stack; 46, 52, 54, 47, 48, 49, 50, 51, 53
void RegisterModelClasses();            // 6, 11, 12, 13, 14, 7, 9, 10, 15, 22, 23
void RegisterCollisionClasses();        // 55
void RegisterLogicClasses();            // 38, 39, 40, 41, 42
void RegisterRenderClasses();           // 8, 28-34, 21, 35, 36, 37
void StartSynthesizer();                // SynthInitialize
void RegisterAudioClasses();            // 56-64
void RegisterAppClasses();              // 43, 44, 45
void RegisterCoreClasses();             // 0
void RegisterBitmapProducerClasses();   // 2, 3, 4, 5
void RegisterAnimatorClasses();         // 24-27
void RegisterSteeringClasses();         // 65, 66
void RegisterImplicitClasses();         // 16-20
void RegisterFileClasses();             // 67, 68, 69
void StopSynthesizer();                 // SynthFinalize

// The platform's start-up and release steps; the programs install them before StartEngine.
extern void (*StartPlatformHook)();
extern void (*StopPlatformHook)();

// Runs the start-up table. `withPlatform` also binds OpenGL and starts the timer (the programs);
// tests and tools pass false.
void StartEngine(bool withPlatform);
// Releases what start-up made, in reverse order.
void StopEngine();
