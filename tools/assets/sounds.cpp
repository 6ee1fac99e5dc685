// Music tracks and the goal sound: short synthesised tunes encoded as Ogg
// Vorbis, each with a TITLE tag.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include <vorbis/vorbisenc.h>

#include "assets.h"
#include "foundation/rng.h"
#include "shell/music.h"

namespace {

constexpr int rate = 22050;

void encode(const std::vector<float>& samples, const std::string& title, const std::filesystem::path& file) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + file.string());

  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, 1, rate, 0.1f) != 0) throw std::runtime_error("vorbis encoder refused its settings");
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_comment_add_tag(&vc, "TITLE", title.c_str());
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 0x7a11);

  auto write = [&](const ogg_page& page) {
    out.write(reinterpret_cast<const char*>(page.header), page.header_len);
    out.write(reinterpret_cast<const char*>(page.body), page.body_len);
  };
  ogg_packet header, comments, code;
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &code);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &code);
  ogg_page page;
  while (ogg_stream_flush(&os, &page)) write(page);

  size_t at = 0;
  bool eos = false;
  while (!eos) {
    size_t n = std::min<size_t>(1024, samples.size() - at);
    if (n) {
      float** buffer = vorbis_analysis_buffer(&vd, int(n));
      for (size_t i = 0; i < n; i++) buffer[0][i] = samples[at + i];
      at += n;
    }
    vorbis_analysis_wrote(&vd, int(n));  // 0 marks the end
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&vd, &packet)) {
        ogg_stream_packetin(&os, &packet);
        while (ogg_stream_pageout(&os, &page)) {
          write(page);
          if (ogg_page_eos(&page)) eos = true;
        }
      }
    }
    if (!n && !eos) {
      while (ogg_stream_flush(&os, &page)) write(page);
      eos = true;
    }
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
}

// A note of a soft bell: a sine with a fifth above, fading out.
void note(std::vector<float>& s, double start, double length, double hz, double gain) {
  size_t from = size_t(start * rate), count = size_t(length * rate);
  for (size_t i = 0; i < count && from + i < s.size(); i++) {
    double t = double(i) / rate;
    double env = std::min(1.0, t * 40) * std::exp(-3.0 * t / length);
    double v = std::sin(2 * std::numbers::pi * hz * t) + 0.3 * std::sin(2 * std::numbers::pi * hz * 1.5 * t);
    s[from + i] += float(gain * env * v);
  }
}

double pitch(int semitones) { return 220.0 * std::pow(2.0, semitones / 12.0); }

// A few seconds of a pentatonic tune over a drone, different for each seed.
std::vector<float> tune(uint64_t seed) {
  const double seconds = 4;
  std::vector<float> s(size_t(seconds * rate), 0.0f);
  prng rng(seed);
  const int scale[] = {0, 3, 5, 7, 10, 12, 15, 17};
  int root = int(rng() % 7) - 3;
  note(s, 0, seconds, pitch(root - 12), 0.15);
  double beat = 0.25 + double(rng() % 3) * 0.08;
  for (double t = 0; t + beat < seconds; t += beat)
    if (rng() % 4) note(s, t, beat * 3, pitch(root + scale[rng() % 8]), 0.2);
  return s;
}

std::string titleOf(std::string file) {
  file = file.substr(0, file.rfind('.'));
  for (char& ch : file)
    if (ch == '-') ch = ' ';
  return file;
}

}  // namespace

void writeSounds(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  uint64_t seed = 1;
  for (const char* file : trackFiles) encode(tune(seed++), titleOf(file), folder / file);

  std::vector<float> goal(size_t(1.2 * rate), 0.0f);
  for (int i = 0; i < 4; i++) note(goal, 0.12 * i, 0.8, pitch(12 + (int[]){0, 4, 7, 12}[i]), 0.25);
  encode(goal, "Goal met", folder / goalMetFile);
}
