/*
 * Checks the track list, the record of the current track and the rule run once a frame, with
 * SDL_mixer at work on a driver that makes no sound. The lists are globals, loaded once for the
 * whole suite, so a test starts by switching every track back on and stopping the music. A track's
 * id is its index in music, and 0 in track means that none is playing.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <SDL2/SDL.h>

#include "shell/music.h"
#include "world/sound.h"

// The generated tracks through SDL's dummy audio driver: nothing is heard.
struct Music : ::testing::Test {
  static void SetUpTestSuite() {
    // Set before SDL_Init, which chooses the audio driver.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
    ASSERT_EQ(Mix_OpenAudio(48000, AUDIO_S16LSB, 2, 4096), 0) << SDL_GetError();
    initAudioHooks();
    testing::internal::CaptureStdout();
    initMusic();
    testing::internal::GetCapturedStdout();
  }
  static void TearDownTestSuite() {
    // Sounds and tracks have to be freed while the mixer is still open, so this comes before
    // Mix_CloseAudio.
    freeAudio();
    Mix_CloseAudio();
    SDL_Quit();
  }
  void SetUp() override {
    for (Track& t : tracks) t.enable = true;
    musicTrack(0);
  }
};

TEST_F(Music, EveryTrackAndTheGoalSoundLoadWithTheirTitles) {
  ASSERT_EQ(tracks.size(), 12u);
  EXPECT_EQ(tracks.front().file, "Aliens.ogg");
  EXPECT_EQ(tracks.back().file, "To-The-Space.ogg");
  for (const Track& t : tracks) {
    // Asserted before the id is used as an index, since 0 stands for no track.
    ASSERT_NE(t.id, 0u) << t.file;
    EXPECT_NE(std::string(Mix_GetMusicTitleTag(music[t.id])), "") << t.file;
  }
  EXPECT_STREQ(Mix_GetMusicTitleTag(music[tracks[1].id]), "Astro Reverie");
  EXPECT_NE(sounds.GoalMet, 0u);
  soundPlay(sounds.GoalMet);
}

TEST_F(Music, ASecondStartKeepsTheListsAndTheirSwitches) {
  tracks[3].enable = false;
  // A second start that loaded the files again would make this count grow.
  size_t streams = music.size();
  initMusic();
  EXPECT_EQ(tracks.size(), 12u);
  EXPECT_EQ(music.size(), streams);
  EXPECT_FALSE(tracks[3].enable);
}

TEST_F(Music, PlayingATrackPrintsItsTitleAndRemembersIt) {
  testing::internal::CaptureStdout();
  musicTrack(tracks[0].id);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Aliens\n");
  EXPECT_EQ(track, tracks[0].id);
  musicFinished();  // what the audio thread does when the track ends
  EXPECT_EQ(track, 0u);
}

TEST_F(Music, AnIndexPastTheListIsReportedAndStopsNothingButTheRecord) {
  musicTrack(tracks[0].id);
  testing::internal::CaptureStdout();
  // The size is the first index past the end, the nearest id that must be refused.
  musicTrack(music.size());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "musicTrack invalid id: " + std::to_string(music.size()) + "\n");
  EXPECT_EQ(track, 0u);
}

TEST_F(Music, NoTrackStartsWhenEveryTrackIsOff) {
  for (Track& t : tracks) t.enable = false;
  // One call may start nothing even with tracks switched on, so a single quiet call would prove
  // little.
  for (int i = 0; i < 200; i++) nextTrack();
  EXPECT_EQ(track, 0u);
}

TEST_F(Music, TheOneEnabledTrackStartsWithinAFewTries) {
  for (Track& t : tracks) t.enable = false;
  tracks[5].enable = true;
  testing::internal::CaptureStdout();
  int tries = 0;
  // A call can come upon a track that is off and leave track at 0, hence the loop; the limit keeps
  // a fault from hanging the test.
  while (track == 0 && tries < 1000) {
    nextTrack();
    tries++;
  }
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(track, tracks[5].id);
}

TEST_F(Music, TheFrameRuleStartsMusicWhenOnAndStopsItWhenOff) {
  testing::internal::CaptureStdout();
  for (int i = 0; i < 5; i++) musicFrame(true);  // every track is on: the first try starts one
  testing::internal::GetCapturedStdout();
  EXPECT_NE(track, 0u);
  musicFrame(false);
  EXPECT_EQ(track, 0u);
  // Asks the mixer as well as the record, since clearing track alone would leave the music
  // sounding.
  EXPECT_EQ(Mix_PlayingMusic(), 0);
  for (int i = 0; i < 50; i++) musicFrame(false);
  EXPECT_EQ(track, 0u) << "music set off never starts";
}
