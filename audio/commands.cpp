/*
 * Commands that drive audio from game logic. TPlaySound emits one note of its sound's template
 * voice on a channel and can refuse replays for ReplayDelay seconds of world time. TMusicControl
 * starts a music from its first step, or stops the current one, through the world's current-music
 * slot.
 */
#include "audio/sound.h"
#include "core/world.h"

ORVA_COMPONENT_DEF(TPlaySound, TCommand)
ORVA_COMPONENT_DEF(TMusicControl, TCommand)

void TPlaySound::DescribeProperties(TNuPropertyList* list) {
  TCommand::DescribeProperties(list);
  AddProperty(list, this, &Sound, PropComponentRef, "Sound")->SetRefClass(&TSound::Class);
  AddProperty(list, this, &Note, PropFloat, "Note");
  AddProperty(list, this, &Channel, PropInteger, "Channel");
  AddProperty(list, this, &ReplayDelay, PropFloat, "ReplayDelay");
}

void TPlaySound::Run() { Play(WorldTime()); }

// A command without a sound does nothing, and does not count as played either.
void TPlaySound::Play(float time) {
  if (!Sound) return;
  if (ReplayDelay > 0.0f) {
    // A LastPlayTime of 0 means "never played". With ReplayDelay 0.5 and a play at 1.0, a call at
    // 1.3 is refused and a call at 1.5 plays. A play at time 0 records 0 and so does not hold back
    // the next one.
    if (LastPlayTime > 0.0f && LastPlayTime + ReplayDelay > time) return;
    LastPlayTime = time;
  }
  // Only reached when the delay allowed the play, so a refused call leaves LastPlayTime as it was.
  EmitNote(&Sound->Template, Channel, Note, 0.0f);
}


namespace {
const TCodeName MusicControlCodes[] = {{"MusicPlay", MusicPlay}, {"MusicStop", MusicStop}};
}  // namespace

void TMusicControl::DescribeProperties(TNuPropertyList* list) {
  TCommand::DescribeProperties(list);
  AddProperty(list, this, &Kind, PropByte, "Kind")->SetCodes(MusicControlCodes);
  AddProperty(list, this, &Music, PropComponentRef, "Music")->SetRefClass(&TMusic::Class);
}

// Playing without a music changes nothing: the current music, if any, goes on.
void TMusicControl::Run() {
  // Without a current-music slot in the world, neither playing nor stopping does anything.
  if (!World.CurrentMusic) return;
  if (Kind == MusicPlay) {
    if (!Music) return;
    // The music is reset before it is installed, so it starts at step 0 even if it played before.
    ResetMusic(Music);
    *World.CurrentMusic = Music;
  } else if (Kind == MusicStop) {
    *World.CurrentMusic = nullptr;
  }
}
