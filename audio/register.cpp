/*
 * Registers the audio component classes under their project ids, and wraps the synthesizer's
 * initialize and finalize calls as start and stop steps.
 */
#include "audio/sound.h"
#include "audio/synth.h"
#include "platform/startup.h"

void StartSynthesizer() { SynthInitialize(); }

void RegisterAudioClasses() {
  RegisterComponentClass(&TSound::Class, 56);
  RegisterComponentClass(&TPlaySound::Class, 57);
  RegisterComponentClass(&TAudioMixer::Class, 58);
  RegisterComponentClass(&TMusic::Class, 59);
  RegisterComponentClass(&TTrack::Class, 60);
  RegisterComponentClass(&TPattern::Class, 61);
  RegisterComponentClass(&TNote::Class, 62);
  RegisterComponentClass(&TTrackEntry::Class, 63);
  RegisterComponentClass(&TMusicControl::Class, 64);
}

void StopSynthesizer() { SynthFinalize(); }
