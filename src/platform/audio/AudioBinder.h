// Binding the audio library by name, as code written for a library loaded at
// run time expects: the library is linked in, and this binder answers from a
// compiled-in table of its entry points. MIREL_AUDIO_BINDING=missing makes the
// library unloadable, =without:<entry point> hides one entry point; tests swap
// the binder in-process with SetAudioBindingForTests.
#pragma once

#include <string>

struct AudioModule;
using AudioEntryPoint = void (*)();

// Only "bass.dll" exists. None when the binding says it is missing.
AudioModule* LoadAudioLibrary(const char* name);
// None for a name the table lacks or the binding hides.
AudioEntryPoint GetAudioEntryPoint(AudioModule* module, const char* name);

// Same syntax as MIREL_AUDIO_BINDING ("", "missing", "without:<name>");
// replaces what the environment says until called with nullptr.
void SetAudioBindingForTests(const char* binding);
