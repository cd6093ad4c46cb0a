// What the system's libraries would print on their own when the game starts
// on a bare machine, kept out of the game's console: the sound library's
// "ALSA lib ..." lines when there is no sound card (silenced; the audio
// device says in one line that the game plays silent), and the complaints
// about a missing XDG_RUNTIME_DIR (a private one is made for the run, said in
// one line). Safe to call more than once; before SDL's video and audio start.
#pragma once

namespace engine::sdl {

void QuietSystemLibraries();

}  // namespace engine::sdl
