// orva new GAME.xml: writes a small, commented starter project that `orva run` plays at once.
// It never replaces a file that exists: a starter written over a game would lose the game.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/commands.h"

namespace {

// The starter: a title state, a play state with a ship the arrow keys move, a background
// texture made from noise and a sound on the space bar. Every part is commented for someone who
// has not read anything else yet.
const char StarterProject[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<!-- A starter made by 'orva new'. Play it:   orva run --watch THIS_FILE -w
     (every save reloads it). 'orva classes' lists every element and its properties,
     'orva classes Model' one of them; docs/making-a-game.md is the guide.
     The view: at 800x600 and Z = 0 the screen spans about X -5.5..5.5 and Y -4.1..4.1;
     Y points up. Escape quits. -->
<Application Caption="My game" ClearColor="0.02 0.02 0.06 1" ResolutionIndex="Screen800x600">
  <Declarations>
    <!-- Variables are global: any code in the project can read and change them. -->
    <DefineVariable Name="Beeps"/>

    <!-- An application state runs its OnUpdate and OnRender every frame while it is current.
         Models already in the world stay when the state changes: remove them yourself. -->
    <AppState Name="Title">
      <OnEnter>
        <RemoveAllModels/>
        <SpawnModel Model="Background" SpawnStyle="SpawnSelf"/>
      </OnEnter>
      <OnUpdate>
        <!-- Keys is a string of characters: " " is the space bar, < > ^ _ the arrow keys. -->
        <KeyPress Keys=" ">
          <OnPressed>
            <SetAppState State="Play"/>
          </OnPressed>
        </KeyPress>
      </OnUpdate>
      <OnRender>
        <UseMaterial Material="TextMaterial"/>
        <!-- Text positions run from -1 to 1 across the screen, whatever its size. -->
        <RenderText Text="MY GAME" Y="0.3" Scale="1.2"/>
        <RenderText Text="PRESS SPACE" Y="-0.2" Scale="0.5">
          <CharExpression>CharY = sin(App.Time * 5 + CharIndex * 0.5) * 0.1;</CharExpression>
        </RenderText>
      </OnRender>
    </AppState>

    <AppState Name="Play">
      <OnEnter>
        <Expression>Beeps = 0;</Expression>
        <RemoveAllModels/>
        <SpawnModel Model="Background" SpawnStyle="SpawnSelf"/>
        <!-- SpawnSelf puts the model itself into the world; without it a copy is spawned. -->
        <SpawnModel Model="Player" SpawnStyle="SpawnSelf"/>
      </OnEnter>
      <OnUpdate>
        <!-- RepeatDelay: while the key is held, fire again every 0.25 s. -->
        <KeyPress Keys=" " RepeatDelay="0.25">
          <OnPressed>
            <Expression>Beeps += 1;</Expression>
            <PlaySound Sound="Beep" Note="72"/>
          </OnPressed>
        </KeyPress>
      </OnUpdate>
      <OnRender>
        <UseMaterial Material="TextMaterial"/>
        <RenderText Text="ARROWS MOVE, SPACE BEEPS: " ValueRef="Beeps.Value" Y="0.9" Scale="0.45"/>
      </OnRender>
    </AppState>
  </Declarations>

  <Content>
    <!-- A texture computed pixel by pixel: X and Y run from 0 to 1 across it (Y up);
         set Pixel.R, .G, .B and .A between 0 and 1. WidthCode and HeightCode are powers of two. -->
    <Bitmap Name="SkyBitmap" WidthCode="Size128" HeightCode="Size128">
      <Producers>
        <BitmapExpression>
          <Expression>
            Pixel.R = 0.05 + noise3(X * 6, Y * 6, 0) * 0.1;
            Pixel.G = 0.1 + Y * 0.2;
            Pixel.B = 0.3 + noise3(X * 3, Y * 3, 1) * 0.2;
            Pixel.A = 1;
          </Expression>
        </BitmapExpression>
      </Producers>
    </Bitmap>

    <!-- Materials say how the next meshes are drawn: colour, texture, lighting, blending. -->
    <Material Name="SkyMaterial" Texture="SkyBitmap" Lighting="false" DepthBuffer="false"/>
    <Material Name="PlayerMaterial" Color="1 0.7 0.2 1"/>
    <Material Name="TextMaterial" Color="1 1 1 1" Lighting="false" DepthBuffer="false" BlendMode="BlendAlpha"/>

    <!-- Meshes are made by producers; a MeshBox spans -1..1 on each axis. -->
    <Mesh Name="BoxMesh">
      <Producers>
        <MeshBox/>
      </Producers>
    </Mesh>

    <!-- A sound is a small synthesizer; 'orva audio THIS_FILE -o beep.wav --sound Beep' renders it. -->
    <Sound Name="Beep" Length="0.15" Volume="0.4" Osc1Waveform="WaveSquare" Env1Active="true" Env1Attack="0.005"
           Env1Release="0.12" Mod1Active="true" Mod1Source="SourceEnvelope1" Mod1Destination="DestVolume" Mod1Amount="1"/>

    <!-- Models live in the world: each frame they move by their Velocity, then run OnUpdate,
         then draw with OnRender. Category orders the drawing (0 first) and groups collisions. -->
    <Model Name="Background" Category="0" Position="0 0 -1">
      <OnRender>
        <UseMaterial Material="SkyMaterial"/>
        <RenderTransform Scale="7 5.5 0.01"/>
        <RenderMesh Mesh="BoxMesh"/>
      </OnRender>
    </Model>

    <Model Name="Player" Category="1" Scale="0.4 0.4 0.4">
      <OnSpawn>
        <Expression>Position.X = 0; Position.Y = -2.5;</Expression>
      </OnSpawn>
      <OnUpdate>
        <Expression>Velocity.X = 0; Velocity.Y = 0;</Expression>
        <KeyPress Keys="&lt;">
          <OnPressed>
            <Expression>Velocity.X = -5;</Expression>
          </OnPressed>
        </KeyPress>
        <KeyPress Keys="&gt;">
          <OnPressed>
            <Expression>Velocity.X = 5;</Expression>
          </OnPressed>
        </KeyPress>
        <KeyPress Keys="^">
          <OnPressed>
            <Expression>Velocity.Y = 5;</Expression>
          </OnPressed>
        </KeyPress>
        <KeyPress Keys="_">
          <OnPressed>
            <Expression>Velocity.Y = -5;</Expression>
          </OnPressed>
        </KeyPress>
        <!-- Keep the player on the screen. -->
        <Expression>
          Position.X = clamp(Position.X, -5, 5);
          Position.Y = clamp(Position.Y, -3.7, 3.7);
          Rotation.Z = Rotation.Z + App.DeltaTime * 0.25;
        </Expression>
      </OnUpdate>
      <OnRender>
        <UseMaterial Material="PlayerMaterial"/>
        <RenderMesh Mesh="BoxMesh"/>
      </OnRender>
    </Model>
  </Content>

  <!-- OnBegin runs once when the game starts. -->
  <OnBegin>
    <SetAppState State="Title"/>
  </OnBegin>
</Application>
)xml";

}  // namespace

// Printed after the usage line by 'orva new --help', because the Commands entry for new carries it
// as the command's own help text.
const char NewHelp[] =
    "  Writes a small working game to start from: a title screen, a player the arrow keys\n"
    "  move, a generated background and a sound on the space bar. An existing file is never\n"
    "  replaced. Then: orva run --watch GAME.xml -w\n";

// Needs exactly one path. It writes the starter with NoReplace set, so WriteOutputFile refuses a
// path that already exists instead of overwriting it.
int RunNew(const TCommandLine& line) {
  // Zero paths or two paths are a usage error, which exits with status 2.
  if (line.Inputs.size() != 1) return UsageError("new", "give one file to write");
  const std::string& path = line.Inputs[0];
  // Never replaces anything: an existing file (or a link, a device) is someone's game.
  TOutputOptions options;
  options.NoReplace = true;
  std::string error;
  // sizeof counts the raw string's terminating NUL, and the - 1 drops it, so the file ends with
  // the newline after </Application>.
  if (!WriteOutputFile(path, StarterProject, sizeof(StarterProject) - 1, options, &error)) {
    std::fprintf(stderr, "orva new: %s\n", error.c_str());
    // Any write failure, an existing path included, exits with status 1 rather than as a usage
    // error.
    return ExitInputError;
  }
  // The success note goes to stdout, while failures go to stderr.
  std::printf("wrote %s; play it with: orva run --watch %s -w\n", path.c_str(), path.c_str());
  return ExitOk;
}
