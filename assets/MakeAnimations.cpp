// Draws the program's two animations and writes them as uncompressed AVI files:
// "Vxbusy.avi" (the splash window's "working" spinner, 24-bit frames) and "lightng2.Avi"
// (the about box's lightning, 32-bit frames).
//
//   MakeAnimations OUTPUT_FOLDER

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

struct Image {
  int width;
  int height;
  std::vector<std::uint32_t> pixels;  // 0xRRGGBB, rows from the top

  Image(int w, int h, std::uint32_t fill)
      : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill) {}
  std::uint32_t& At(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

struct Rgb {
  double r, g, b;
};

Rgb Unpack(std::uint32_t c) {
  return {double(c >> 16 & 0xFF), double(c >> 8 & 0xFF), double(c & 0xFF)};
}

std::uint32_t Pack(Rgb c) {
  auto channel = [](double v) {
    return static_cast<std::uint32_t>(std::clamp(std::lround(v), 0L, 255L));
  };
  return channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b);
}

Rgb Mix(Rgb a, Rgb b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Little-endian RIFF writing.
class Writer {
 public:
  void U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
  }
  void U16(std::uint16_t v) {
    bytes.push_back(static_cast<char>(v & 0xFF));
    bytes.push_back(static_cast<char>(v >> 8));
  }
  void Id(const char (&id)[5]) { bytes.append(id, 4); }
  // Starts a chunk and returns where its size goes.
  std::size_t Begin(const char (&id)[5]) {
    Id(id);
    U32(0);
    return bytes.size() - 4;
  }
  void End(std::size_t sizeAt) {
    const std::size_t size = bytes.size() - sizeAt - 4;
    for (int i = 0; i < 4; ++i) bytes[sizeAt + i] = static_cast<char>(size >> (8 * i) & 0xFF);
    if (size & 1) bytes.push_back('\0');
  }
  std::string bytes;
};

std::string EncodeAvi(const std::vector<Image>& frames, int bitCount,
                      std::uint32_t microSecPerFrame) {
  const int width = frames.front().width;
  const int height = frames.front().height;
  const std::size_t bytesPerPixel = static_cast<std::size_t>(bitCount) / 8;
  const std::size_t stride = (static_cast<std::size_t>(width) * bitCount + 31) / 32 * 4;
  const auto frameSize = static_cast<std::uint32_t>(stride * height);
  const auto count = static_cast<std::uint32_t>(frames.size());

  Writer w;
  const std::size_t riff = w.Begin("RIFF");
  w.Id("AVI ");
  const std::size_t hdrl = w.Begin("LIST");
  w.Id("hdrl");
  const std::size_t avih = w.Begin("avih");
  w.U32(microSecPerFrame);
  w.U32(static_cast<std::uint32_t>(frameSize * (1000000.0 / microSecPerFrame)));
  w.U32(0);
  w.U32(0x10);  // has an index
  w.U32(count);
  w.U32(0);
  w.U32(1);
  w.U32(frameSize);
  w.U32(static_cast<std::uint32_t>(width));
  w.U32(static_cast<std::uint32_t>(height));
  for (int i = 0; i < 4; ++i) w.U32(0);
  w.End(avih);
  const std::size_t strl = w.Begin("LIST");
  w.Id("strl");
  const std::size_t strh = w.Begin("strh");
  w.Id("vids");
  w.Id("DIB ");
  w.U32(0);
  w.U16(0);
  w.U16(0);
  w.U32(0);
  w.U32(microSecPerFrame);  // scale / rate = seconds per frame
  w.U32(1000000);
  w.U32(0);
  w.U32(count);
  w.U32(frameSize);
  w.U32(0xFFFFFFFFu);
  w.U32(0);
  w.U16(0);
  w.U16(0);
  w.U16(static_cast<std::uint16_t>(width));
  w.U16(static_cast<std::uint16_t>(height));
  w.End(strh);
  const std::size_t strf = w.Begin("strf");
  w.U32(40);
  w.U32(static_cast<std::uint32_t>(width));
  w.U32(static_cast<std::uint32_t>(height));  // positive: rows from the bottom
  w.U16(1);
  w.U16(static_cast<std::uint16_t>(bitCount));
  w.U32(0);
  w.U32(frameSize);
  for (int i = 0; i < 4; ++i) w.U32(0);
  w.End(strf);
  w.End(strl);
  w.End(hdrl);

  const std::size_t movi = w.Begin("LIST");
  const std::size_t moviId = w.bytes.size();
  w.Id("movi");
  std::vector<std::size_t> offsets;
  for (const Image& frame : frames) {
    offsets.push_back(w.bytes.size() - moviId);
    const std::size_t chunk = w.Begin("00db");
    for (int y = height - 1; y >= 0; --y) {
      std::string row(stride, '\0');
      for (int x = 0; x < width; ++x) {
        const std::uint32_t c = frame.pixels[static_cast<std::size_t>(y) * width + x];
        char* p = row.data() + x * bytesPerPixel;
        p[0] = static_cast<char>(c & 0xFF);
        p[1] = static_cast<char>(c >> 8 & 0xFF);
        p[2] = static_cast<char>(c >> 16 & 0xFF);
        if (bytesPerPixel == 4) p[3] = static_cast<char>(0xFF);
      }
      w.bytes += row;
    }
    w.End(chunk);
  }
  w.End(movi);
  const std::size_t idx1 = w.Begin("idx1");
  for (std::size_t offset : offsets) {
    w.Id("00db");
    w.U32(0x10);  // key frame
    w.U32(static_cast<std::uint32_t>(offset));
    w.U32(frameSize);
  }
  w.End(idx1);
  w.End(riff);
  return w.bytes;
}

// Coverage of a disc of `radius` at distance `d`, anti-aliased over one pixel.
double Disc(double d, double radius) { return std::clamp(radius + 0.5 - d, 0.0, 1.0); }

std::vector<Image> DrawSpinner() {
  constexpr int kSide = 58;
  constexpr int kDots = 12;
  const Rgb background = Unpack(0xF2F3F7);
  const Rgb ink = Unpack(0x1F4E9A);
  std::vector<Image> frames;
  for (int f = 0; f < kDots; ++f) {
    Image img(kSide, kSide, Pack(background));
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        Rgb c = background;
        for (int k = 0; k < kDots; ++k) {
          const double angle = 2 * M_PI * k / kDots - M_PI / 2;
          const double cx = kSide / 2.0 + 20 * std::cos(angle);
          const double cy = kSide / 2.0 + 20 * std::sin(angle);
          const double cover = Disc(std::hypot(x + 0.5 - cx, y + 0.5 - cy), 4.2);
          if (cover <= 0) continue;
          // The lead dot is darkest; the ones behind it fade out.
          const int behind = (f - k + kDots) % kDots;
          const double strength = std::max(0.12, 1.0 - behind / 7.0);
          c = Mix(c, Mix(background, ink, strength), cover);
        }
        img.At(x, y) = Pack(c);
      }
    }
    frames.push_back(std::move(img));
  }
  return frames;
}

struct Point {
  double x, y;
};

double SegmentDistance(Point p, Point a, Point b) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

std::vector<Point> BoltPath(std::uint32_t seed, Point from, double toY, int steps, double jitter) {
  std::vector<Point> path{from};
  for (int i = 1; i <= steps; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const double r = (seed >> 8) / double(1u << 24) * 2 - 1;
    path.push_back({path.back().x + r * jitter, from.y + (toY - from.y) * i / steps});
  }
  return path;
}

std::vector<Image> DrawLightning() {
  constexpr int kWidth = 176;
  constexpr int kHeight = 161;
  constexpr int kFrames = 12;
  const std::vector<Point> bolt = BoltPath(7, {96, 0}, 132, 14, 11);
  const std::vector<Point> branch = BoltPath(31, bolt[5], 104, 6, 9);
  // How much of the bolt is drawn, and how bright the sky flashes, frame by frame.
  const double reach[kFrames] = {0, 0.2, 0.4, 0.6, 0.8, 1, 1, 1, 1, 1, 0, 0};
  const double flash[kFrames] = {0, 0, 0.05, 0.1, 0.2, 0.55, 0.9, 0.6, 0.35, 0.15, 0.05, 0};
  const double glow[kFrames] = {0, 0.7, 0.75, 0.8, 0.9, 1, 1, 0.85, 0.6, 0.35, 0, 0};

  std::vector<Image> frames;
  for (int f = 0; f < kFrames; ++f) {
    Image img(kWidth, kHeight, 0);
    auto visible = [&](const std::vector<Point>& path, double share) {
      return static_cast<std::size_t>(std::lround(static_cast<double>(path.size() - 1) * share));
    };
    const std::size_t boltSegments = visible(bolt, reach[f]);
    const std::size_t branchSegments =
        reach[f] >= 0.6 ? visible(branch, (reach[f] - 0.4) / 0.6) : 0;
    for (int y = 0; y < kHeight; ++y) {
      const double t = double(y) / kHeight;
      Rgb sky = Mix(Unpack(0x0B1030), Unpack(0x1A1450), t);
      sky = Mix(sky, Unpack(0xB8C4FF), flash[f] * (1 - 0.5 * t));
      for (int x = 0; x < kWidth; ++x) {
        Rgb c = sky;
        // Hills along the bottom.
        const double ridge = 138 + 8 * std::sin(x / 23.0) + 4 * std::sin(x / 7.0 + 1);
        if (y > ridge) c = Mix(Unpack(0x05060C), Unpack(0x2A2E48), flash[f] * 0.6);
        double d = 1e9;
        const Point p{x + 0.5, y + 0.5};
        for (std::size_t i = 0; i < boltSegments; ++i) {
          d = std::min(d, SegmentDistance(p, bolt[i], bolt[i + 1]));
        }
        double db = 1e9;
        for (std::size_t i = 0; i < branchSegments; ++i) {
          db = std::min(db, SegmentDistance(p, branch[i], branch[i + 1]));
        }
        const double halo = glow[f] * (std::exp(-d * d / 30) + 0.6 * std::exp(-db * db / 16));
        const double core = glow[f] * (Disc(d, 1.1) + 0.7 * Disc(db, 0.6));
        c = Mix(c, Unpack(0x8FA8FF), std::min(1.0, halo));
        c = Mix(c, Unpack(0xFFFFFF), std::min(1.0, core));
        img.At(x, y) = Pack(c);
      }
    }
    frames.push_back(std::move(img));
  }
  return frames;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: MakeAnimations OUTPUT_FOLDER\n";
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/";
  const bool ok = WriteFile(folder + "Vxbusy.avi", EncodeAvi(DrawSpinner(), 24, 80000)) &&
                  WriteFile(folder + "lightng2.Avi", EncodeAvi(DrawLightning(), 32, 100000));
  if (!ok) {
    std::cerr << "MakeAnimations: cannot write the animations into " << folder << "\n";
    return 1;
  }
  return 0;
}
