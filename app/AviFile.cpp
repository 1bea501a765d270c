#include "app/AviFile.h"

#include <fstream>
#include <string_view>

namespace {

constexpr int kMaxSide = 4096;
constexpr std::size_t kMaxFileSize = std::size_t{512} << 20;

std::uint32_t U32(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

std::int32_t I32(const std::string& b, std::size_t at) {
  return static_cast<std::int32_t>(U32(b, at));
}

std::uint16_t U16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                    static_cast<unsigned char>(b[at + 1]) << 8);
}

std::string_view FourCc(const std::string& b, std::size_t at) {
  return std::string_view(b).substr(at, 4);
}

// Calls `visit(id, dataOffset, dataSize)` for each chunk in [begin, end), checking that every
// chunk lies inside the range.
template <typename Visit>
void ForEachChunk(const std::string& b, std::size_t begin, std::size_t end, Visit&& visit) {
  std::size_t at = begin;
  while (at < end) {
    if (end - at < 8) {
      throw AviError("a chunk header at offset " + std::to_string(at) +
                     " is cut off by the end of its list");
    }
    const std::string_view id = FourCc(b, at);
    const std::size_t size = U32(b, at + 4);
    const std::size_t data = at + 8;
    if (size > end - data) {
      throw AviError("the chunk \"" + std::string(id) + "\" at offset " + std::to_string(at) +
                     " claims " + std::to_string(size) + " bytes, more than its list holds");
    }
    visit(id, data, size);
    at = data + size + (size & 1);  // chunks are padded to an even size
  }
}

struct Headers {
  bool mainHeader = false;
  bool videoStream = false;
  std::uint32_t microSecPerFrame = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint16_t bitCount = 0;
  std::uint32_t compression = 0;
};

void ReadStreamList(const std::string& b, std::size_t begin, std::size_t end, Headers& h) {
  bool video = false;
  ForEachChunk(b, begin, end, [&](std::string_view id, std::size_t data, std::size_t size) {
    if (id == "strh") {
      if (size < 4) throw AviError("the stream header is too short");
      video = FourCc(b, data) == "vids";
    } else if (id == "strf" && video && !h.videoStream) {
      if (size < 40) throw AviError("the video format is too short for a bitmap header");
      h.videoStream = true;
      h.width = I32(b, data + 4);
      h.height = I32(b, data + 8);
      h.bitCount = U16(b, data + 14);
      h.compression = U32(b, data + 16);
    }
  });
}

void ReadHeaderList(const std::string& b, std::size_t begin, std::size_t end, Headers& h) {
  ForEachChunk(b, begin, end, [&](std::string_view id, std::size_t data, std::size_t size) {
    if (id == "avih") {
      if (size < 40) throw AviError("the main AVI header is too short");
      h.mainHeader = true;
      h.microSecPerFrame = U32(b, data);
    } else if (id == "LIST" && size >= 4 && FourCc(b, data) == "strl") {
      ReadStreamList(b, data + 4, data + size, h);
    }
  });
}

bool IsFirstStreamVideo(std::string_view id) {
  return id.size() == 4 && id.substr(0, 2) == "00" &&
         (id.substr(2) == "db" || id.substr(2) == "dc");
}

// "rec " lists group frames; a film has no reason to nest them deeper than this.
constexpr int kMaxListDepth = 8;

void ReadMovieList(const std::string& b, std::size_t begin, std::size_t end, std::size_t needed,
                   std::vector<AviMovie::Span>& frames, int depth = 0) {
  ForEachChunk(b, begin, end, [&](std::string_view id, std::size_t data, std::size_t size) {
    if (id == "LIST" && size >= 4 && FourCc(b, data) == "rec ") {
      if (depth >= kMaxListDepth) {
        throw AviError("the frame lists are nested more than " + std::to_string(kMaxListDepth) +
                       " deep");
      }
      ReadMovieList(b, data + 4, data + size, needed, frames, depth + 1);
      return;
    }
    if (!IsFirstStreamVideo(id)) return;
    if (size == 0 && !frames.empty()) {  // an empty frame repeats the one before it
      frames.push_back(frames.back());
      return;
    }
    if (size < needed) {
      throw AviError("frame " + std::to_string(frames.size()) + " holds " + std::to_string(size) +
                     " bytes; a frame of this size needs " + std::to_string(needed));
    }
    frames.push_back({data, needed});
  });
}

}  // namespace

std::size_t AviMovie::Stride() const {
  return ((static_cast<std::size_t>(width) * static_cast<std::size_t>(bitCount) + 31) / 32) * 4;
}

std::vector<std::uint32_t> AviMovie::DecodeFrame(int index) const {
  const Span& span = frames.at(static_cast<std::size_t>(index));
  const std::size_t stride = Stride();
  const std::size_t bytesPerPixel = static_cast<std::size_t>(bitCount) / 8;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    const int row = topDown ? y : height - 1 - y;
    const unsigned char* src =
        reinterpret_cast<const unsigned char*>(bytes.data()) + span.offset + stride * row;
    std::uint32_t* dst = pixels.data() + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x, src += bytesPerPixel) {
      dst[x] = 0xFF000000u | std::uint32_t{src[2]} << 16 | std::uint32_t{src[1]} << 8 | src[0];
    }
  }
  return pixels;
}

AviMovie ParseAvi(std::string bytes) {
  const std::string& b = bytes;
  if (b.size() < 12 || FourCc(b, 0) != "RIFF") throw AviError("it is not a RIFF file");
  if (FourCc(b, 8) != "AVI ") throw AviError("it is a RIFF file but not an AVI file");
  const std::size_t riffSize = U32(b, 4);
  if (riffSize < 4 || riffSize > b.size() - 8) {
    throw AviError("the file is truncated: it claims " + std::to_string(riffSize + 8) +
                   " bytes and holds " + std::to_string(b.size()));
  }
  Headers h;
  bool movieList = false;
  std::size_t movieBegin = 0;
  std::size_t movieEnd = 0;
  ForEachChunk(b, 12, 8 + riffSize, [&](std::string_view id, std::size_t data, std::size_t size) {
    if (id != "LIST" || size < 4) return;
    if (FourCc(b, data) == "hdrl") {
      ReadHeaderList(b, data + 4, data + size, h);
    } else if (FourCc(b, data) == "movi" && !movieList) {
      movieList = true;
      movieBegin = data + 4;
      movieEnd = data + size;
    }
  });
  if (!h.mainHeader) throw AviError("the file has no AVI header list");
  if (!h.videoStream) throw AviError("the file has no video stream");
  if (h.compression != 0) {
    throw AviError("the frames are compressed; only uncompressed frames can be shown");
  }
  if (h.bitCount != 24 && h.bitCount != 32) {
    throw AviError("the frames have " + std::to_string(h.bitCount) +
                   " bits per pixel; only 24 and 32 can be shown");
  }
  const std::int64_t height = h.height < 0 ? -std::int64_t{h.height} : h.height;
  if (h.width <= 0 || h.width > kMaxSide || height <= 0 || height > kMaxSide) {
    throw AviError("the frame size " + std::to_string(h.width) + " x " + std::to_string(h.height) +
                   " is not supported");
  }
  if (!movieList) throw AviError("the file has no frame list");

  AviMovie movie;
  movie.width = h.width;
  movie.height = static_cast<int>(height);
  movie.bitCount = h.bitCount;
  movie.topDown = h.height < 0;
  movie.microSecPerFrame = h.microSecPerFrame;
  const std::size_t needed = movie.Stride() * static_cast<std::size_t>(movie.height);
  ReadMovieList(b, movieBegin, movieEnd, needed, movie.frames);
  if (movie.frames.empty()) throw AviError("the file holds no frames");
  movie.bytes = std::move(bytes);
  return movie;
}

AviMovie ReadAviFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw AviError("the file cannot be opened");
  const std::streamoff size = in.tellg();
  if (size < 0 || static_cast<std::uint64_t>(size) > kMaxFileSize) {
    throw AviError("the file is too large");
  }
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.seekg(0);
  if (!in.read(bytes.data(), size)) throw AviError("the file cannot be read");
  return ParseAvi(std::move(bytes));
}
