#pragma once
// Music and sound effects: twelve tracks played one at a time, once through,
// and the goal sound. Index 0 of each list means none.

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include <SDL2/SDL_mixer.h>

struct Track {
  std::string file;     // file name inside the "sound" folder
  size_t id = 0;        // index in music; 0 when the load failed
  bool enable = true;   // nextTrack may choose it
};

extern std::vector<Track> tracks;
extern std::vector<Mix_Music*> music;  // entry 0 is a null placeholder
extern std::vector<Mix_Chunk*> sound;  // entry 0 is a null placeholder
// The stream playing now, 0 for none. The audio thread clears it when a track ends.
extern std::atomic<size_t> track;

// The track files in their order, and the goal sound.
extern const char* const trackFiles[12];
inline constexpr const char* goalMetFile = "GoalMet.ogg";

size_t musicLoad(const std::string& path);
size_t soundLoad(const std::string& path);
// Plays entry i of music once; 0 halts the music.
void musicTrack(size_t i);
// Starts a random track when the pick is enabled.
void nextTrack();
// The first start-up job: loads the tracks and the goal sound once. It starts
// no track: musicFrame does, once the configuration has been read.
void initMusic();
// The screens' rule, every frame: no track and music on starts one; a track
// with music off is stopped.
void musicFrame(bool on);
// The music-finished hook (audio thread).
void musicFinished();
// Installs the effect player and the music-finished hook; audio must be open.
void initAudioHooks();
// Frees every stream and chunk; the lists keep their entries.
void freeAudio();
