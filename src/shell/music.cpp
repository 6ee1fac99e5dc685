// Music tracks, the goal sound and the hook that notices a finished track.
#include "shell/music.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "foundation/print.h"
#include "foundation/rng.h"
#include "foundation/trace.h"
#include "shell/folders.h"
#include "world/sound.h"

// Loads streams and chunks into lists and plays them by index. The atomic track links two threads:
// musicTrack sets it once playback has started, the finished hook zeroes it on the audio thread,
// and musicFrame reads it each frame to start the next track. Until initMusic has filled tracks,
// musicFrame starts nothing.
std::vector<Track> tracks;
std::vector<Mix_Music*> music = {nullptr};
std::vector<Mix_Chunk*> sound = {nullptr};
std::atomic<size_t> track = 0;

const char* const trackFiles[12] = {
    "Aliens.ogg",         "Astro-Reverie.ogg", "Celestial-Echoes.ogg", "Death-Star.ogg",
    "Galactic-Odyssey.ogg", "Lost-Planet.ogg", "Lunar-Serenity.ogg",   "Orbital-Echoes.ogg",
    "Red-Planet.ogg",     "Starway.ogg",       "Stellar-Drift.ogg",    "To-The-Space.ogg",
};

namespace {

uint64_t clockSeconds() {
  return uint64_t(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

std::filesystem::path soundFolder() { return std::filesystem::path(installed()) / "sound"; }

}  // namespace

// A failed load appends nothing and returns 0, the placeholder's index; the first success returns
// 1.
size_t musicLoad(const std::string& path) {
  Mix_Music* m = Mix_LoadMUS(path.c_str());
  if (!m) {
    std::printf("musicLoad error: %s\n", SDL_GetError());
    std::fflush(stdout);
    return 0;
  }
  music.push_back(m);
  return music.size() - 1;
}

size_t soundLoad(const std::string& path) {
  Mix_Chunk* c = Mix_LoadWAV(path.c_str());
  if (!c) {
    std::printf("soundLoad error: %s\n", SDL_GetError());
    std::fflush(stdout);
    return 0;
  }
  sound.push_back(c);
  return sound.size() - 1;
}

// track is zeroed first and set last, so after a failed start it reads 0 and musicFrame tries
// again on the next frame.
void musicTrack(size_t i) {
  track = 0;
  if (i == 0) {
    Mix_HaltMusic();
    return;
  }
  if (i >= music.size()) {
    std::printf("musicTrack invalid id: %lu\n", (unsigned long)i);
    std::fflush(stdout);
    return;
  }
  if (Mix_PlayMusic(music[i], 0) != 0) {
    std::printf("musicTrack error: %s\n", SDL_GetError());
    std::fflush(stdout);
    return;
  }
  // The tag can be null, which printf must not be given for %s.
  const char* title = Mix_GetMusicTitleTag(music[i]);
  std::printf("%s\n", title ? title : "");
  std::fflush(stdout);
  track = i;
}

// A disabled pick starts nothing and leaves track at 0, so musicFrame draws again next frame until
// an enabled one comes up. The same track may come up twice running.
void nextTrack() {
  TraceGuard _trace;
  static prng rng(clockSeconds());
  if (tracks.empty()) return;
  const Track& pick = tracks[rng() % tracks.size()];
  if (pick.enable) musicTrack(pick.id);
}

void initMusic() {
  TraceGuard _trace;
  // A later start keeps the lists, their loaded streams and the enable flags.
  if (!tracks.empty()) return;
  for (const char* file : trackFiles) tracks.push_back(Track{file, 0, true});
  for (Track& t : tracks) {
    std::filesystem::path path = soundFolder() / t.file;
    print() << path;
    t.id = musicLoad(path.string());
  }
  std::filesystem::path path = soundFolder() / goalMetFile;
  print() << path;
  sounds.GoalMet = soundLoad(path.string());
}

// At most one branch acts in a call. Once the music is halted track is 0, so further frames with
// music off do nothing.
void musicFrame(bool on) {
  if (track == 0 && on) nextTrack();
  if (track != 0 && !on) musicTrack(0);
}

// Only stores the flag, because SDL_mixer forbids calling its functions from this hook.
void musicFinished() { track = 0; }

void initAudioHooks() {
  Mix_HookMusicFinished(musicFinished);
  // Channel -1 means the first free one. An index past the list is ignored.
  soundPlayer = [](size_t i) {
    if (i < sound.size()) Mix_PlayChannel(-1, sound[i], 0);
  };
}

void freeAudio() {
  // Cleared before anything is freed, so that no new effect starts through it on a chunk about to
  // go.
  soundPlayer = nullptr;
  Mix_HaltMusic();
  // Emptied, not removed: a late soundPlay then finds nothing to play.
  for (Mix_Music*& m : music)
    if (m) Mix_FreeMusic(std::exchange(m, nullptr));
  for (Mix_Chunk*& c : sound)
    if (c) Mix_FreeChunk(std::exchange(c, nullptr));
}
