// Gzip compression and inflation of whole buffers through zlib.

#include "persistence/flate.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iostream>
#include <string>

#include <zlib.h>

bool compressGzip(std::span<const uint8_t> in, std::vector<uint8_t>& out) {
  out.clear();
  z_stream strm;
  std::memset(&strm, 0, sizeof strm);
  // 15 bits of window, plus 16 for a gzip wrapper instead of zlib's.
  int ret = deflateInit2(&strm, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  if (ret != Z_OK) {
    std::cerr << "Error: deflateInit2 failed: " << ret << std::endl;
    return false;
  }
  // The bound covers any input, even a tiny or incompressible one, so one
  // finishing call always completes the stream.
  out.resize(deflateBound(&strm, uLong(in.size())));
  strm.next_in = const_cast<Bytef*>(in.data());
  strm.avail_in = uInt(in.size());
  strm.next_out = out.data();
  strm.avail_out = uInt(out.size());
  ret = deflate(&strm, Z_FINISH);
  std::string failed = deflateFailure(ret, strm.avail_in);
  if (!failed.empty()) std::cerr << failed << std::endl;
  // Drops the unused tail; erasing, unlike resizing, cannot grow the buffer.
  out.erase(out.end() - std::ptrdiff_t(strm.avail_out), out.end());
  deflateEnd(&strm);
  return failed.empty();
}

std::string deflateFailure(int ret, unsigned leftOver) {
  // The first that applies: a broken stream also leaves input and no end.
  if (ret == Z_STREAM_ERROR) return "Error: deflate failed: the stream state is broken (Z_STREAM_ERROR)";
  if (ret != Z_STREAM_END) return "Error: deflate failed: the stream did not end (code " + std::to_string(ret) + ")";
  if (leftOver != 0) return "Error: deflate failed: " + std::to_string(leftOver) + " bytes of input were left over";
  return "";
}

void decompressGzip(std::span<const uint8_t> in, std::vector<uint8_t>& out, size_t most) {
  out.clear();
  z_stream strm;
  std::memset(&strm, 0, sizeof strm);
  // 15 bits of window, plus 32 to take a gzip or a zlib header alike.
  int ret = inflateInit2(&strm, 47);
  if (ret != Z_OK) {
    std::cout << "Error: inflateInit2 failed: " << ret << std::endl;
    return;
  }
  auto said = [&](const char* what) {
    std::cout << what << (strm.msg ? strm.msg : "") << std::endl;
    inflateEnd(&strm);
  };
  strm.next_in = const_cast<Bytef*>(in.data());
  strm.avail_in = uInt(in.size());
  std::vector<uint8_t> buffer(16384);
  // A gzip stream ends with its length (modulo 2^32): room for that much, up
  // to the limit, is taken at once instead of growing and copying. Memory
  // reserved and never written costs nothing, so a false length is harmless.
  if (in.size() >= 18 && in[0] == 0x1f && in[1] == 0x8b) {
    const uint8_t* tail = in.data() + in.size() - 4;
    size_t length = size_t(tail[0]) | size_t(tail[1]) << 8 | size_t(tail[2]) << 16 | size_t(tail[3]) << 24;
    out.reserve(std::min(length, most) + buffer.size());
  }
  // Input may run out while zlib still holds output for a full buffer, so
  // a full buffer asks for another round too.
  bool more = strm.avail_in > 0;
  while (more) {
    strm.next_out = buffer.data();
    strm.avail_out = uInt(buffer.size());
    ret = inflate(&strm, Z_NO_FLUSH);
    if (ret == Z_STREAM_ERROR) return said("Error: inflate failed (Z_STREAM_ERROR): ");
    if (ret == Z_NEED_DICT || ret == Z_DATA_ERROR)
      return said("Error: inflate failed (Z_DATA_ERROR/Invalid format or incomplete): ");
    if (ret == Z_MEM_ERROR) return said("Error: inflate failed (Z_MEM_ERROR): ");
    out.insert(out.end(), buffer.begin(), buffer.end() - strm.avail_out);
    if (ret == Z_STREAM_END || ret == Z_BUF_ERROR) break;
    // The caller tells this from out's size and says so itself.
    if (out.size() > most) {
      inflateEnd(&strm);
      return;
    }
    more = strm.avail_in > 0 || strm.avail_out == 0;
  }
  inflateEnd(&strm);
  if (ret != Z_STREAM_END)
    std::cout << "Warning/Error: Gzip stream potentially incomplete or corrupt. Inflate ended with code: " << ret
              << std::endl;
}
