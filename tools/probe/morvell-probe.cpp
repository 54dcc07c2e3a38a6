// Developer tool over the document and raster layers, for tests, fuzzing and benchmarks.
//   morvell-probe kind FILE
//   morvell-probe info FILE
//   morvell-probe export FILE DIR
//   morvell-probe convert IN OUT
//   morvell-probe layers FILE DIR
//   morvell-probe palette FILE [OUT]
//   morvell-probe ani FILE
//   morvell-probe resize IN.bmp OUT.bmp WIDTH HEIGHT FILTER
//   morvell-probe reduce IN.bmp OUT.bmp BPP MODE
//   morvell-probe color TEXT

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "base/Init.h"
#include "document/BitmapFix32.h"
#include "document/ColorText.h"
#include "document/Init.h"
#include "platform/Exceptions.h"
#include "platform/Init.h"
#include "platform/SysUtils.h"
#include "platform/System.h"
#include "raster/ColorReduce.h"
#include "raster/Init.h"
#include "tools/probe/DocumentCommands.h"
#include "tools/probe/FormatCommands.h"
#include "tools/probe/ResourceCommands.h"

namespace {

// 1 covers exceptions and text that is not a colour; 2 means the command line itself was wrong.
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// Images have sides below 6000 pixels.
constexpr int kMaxSide = 5999;
constexpr int kAlphaThreshold = 80;

// Returns the exit code so that callers can write "return Usage()". The text goes to stderr, which
// keeps stdout for results.
int Usage() {
  std::fputs(
      "usage: morvell-probe kind FILE\n"
      "       morvell-probe info FILE\n"
      "       morvell-probe export FILE DIR\n"
      "       morvell-probe convert IN "
      "OUT.{ico,cur,icpr,bmp,png,psd,xpm,xbm,wbmp,tga,tif,tiff,gif,jpg,jpeg,ani,res}\n"
      "       morvell-probe layers FILE DIR\n"
      "       morvell-probe palette FILE [OUT.{pal,act,rc,pas,bmp,png,gif}]\n"
      "       morvell-probe ani FILE\n"
      "       morvell-probe resize IN.bmp OUT.bmp WIDTH HEIGHT FILTER\n"
      "       morvell-probe reduce IN.bmp OUT.bmp BPP MODE\n"
      "       morvell-probe color TEXT\n"
      "  WIDTH, HEIGHT 1..5999; FILTER 0..8; BPP 1, 4, 8, 24 or 32; MODE 0 grey, 1 nearest "
      "colours, 2 quantise or dither\n",
      stderr);
  return kExitUsage;
}

// Both bounds are inclusive, and value is written only on success, so a rejected argument leaves
// the caller's default in place.
bool ParseInt(const std::string& text, int low, int high, int& value) {
  int32_t v = 0;
  if (!TryStrToInt(text, v) || v < low || v > high) return false;
  value = v;
  return true;
}

// pfDevice doubles as "no such depth". The reduce command relies on this: 16 passes its 1 to 32
// range check but is turned down here.
TPixelFormat FormatOfBits(int bits) {
  switch (bits) {
    case 1:
      return pf1bit;
    case 4:
      return pf4bit;
    case 8:
      return pf8bit;
    case 24:
      return pf24bit;
    case 32:
      return pf32bit;
    default:
      return pfDevice;
  }
}

// The defaults mean "leave as it is", so each command fills in only what it changes: resize sets
// the sides and filter, reduce the format and mode.
struct Job {
  std::string input, output;
  TPixelFormat format = pfDevice;  // pfDevice: the source's own
  int width = 0, height = 0;       // 0: the source's own
  int filter = 0;
  int mode = ConvertModeNearest;
};

void Convert(const Job& job) {
  TBitmapFix32 source;
  source.LoadFromFile(job.input);
  // Sides given on the command line were already limited by ParseInt; this applies the same limit
  // to the loaded bitmap, whose sides are used when the job gives none.
  if (source.Width() > kMaxSide || source.Height() > kMaxSide)
    throw EInvalidGraphic("Invalid image");
  // Unset fields fall back to the source. Reducing a 40x30 bitmap to 8 bits gives pf8bit from the
  // job and 40 and 30 from the source; resizing it keeps its pixel format.
  const TPixelFormat format = job.format == pfDevice ? source.PixelFormat() : job.format;
  const int width = job.width > 0 ? job.width : source.Width();
  const int height = job.height > 0 ? job.height : source.Height();
  TBitmapFix32 dest;
  // Receives the mask from ConvertImage; only dest is saved.
  TBitmap mask;
  ConvertImage(source, nullptr, dest, &mask, format, width, height, job.mode, kAlphaThreshold,
               false, job.filter, nullptr, true);
  dest.SaveToFile(job.output);
}

// The colour pasted text stands for: "RRGGBB AA", or "transparent" (the value 0) or "inverted".
int PrintColor(const std::string& text) {
  uint32_t value = 0;
  bool inverted = false;
  if (!ParseColorText(text, value, inverted)) {
    std::fputs("not a colour\n", stderr);
    return kExitFailed;
  }
  // Inverted is tested first, so it wins whatever the value holds. Transparent needs all 32 bits
  // to be 0: 0xFF000000 prints as "000000 FF". The lowest byte is printed first, so 0x80112233
  // gives "332211 80".
  if (inverted)
    std::puts("inverted");
  else if (value == 0)
    std::puts("transparent");
  else
    std::printf("%02X%02X%02X %02X\n", value & 0xFF, value >> 8 & 0xFF, value >> 16 & 0xFF,
                value >> 24);
  return 0;
}

// True for an empty list as well, which is why Run tests for that separately before it reads
// args[0].
bool AllGiven(const std::vector<std::string>& args) {
  for (const std::string& arg : args)
    if (arg.empty()) return false;
  return true;
}

// Each command is matched by name and argument count together, so a known name with the wrong
// count falls through to the usage text at the end. Commands that report failure by throwing are
// caught in main.
int Run(const std::vector<std::string>& args) {
  if (args.empty() || !AllGiven(args)) return Usage();
  const std::string& command = args[0];
  if (command == "kind" && args.size() == 2) {
    ProbeKind(args[1]);
    return 0;
  }
  if (command == "info" && args.size() == 2) {
    ProbeInfo(args[1]);
    return 0;
  }
  if (command == "ani" && args.size() == 2) {
    ProbeAni(args[1]);
    return 0;
  }
  if (command == "export" && args.size() == 3) {
    ProbeExport(args[1], args[2]);
    return 0;
  }
  if (command == "convert" && args.size() == 3) {
    // The output extension is checked before the input is opened, so an unsupported one gives the
    // usage text and exit code 2 instead of a conversion error.
    if (!ProbeCanConvertTo(args[2])) return Usage();
    ProbeConvert(args[1], args[2]);
    return 0;
  }
  if (command == "color" && args.size() == 2) return PrintColor(args[1]);
  if (command == "layers" && args.size() == 3) {
    ProbeLayers(args[1], args[2]);
    return 0;
  }
  if (command == "palette" && args.size() == 2) {
    ProbePalette(args[1]);
    return 0;
  }
  if (command == "palette" && args.size() == 3) {
    if (!ProbePaletteCanWrite(args[2])) return Usage();
    ProbePaletteConvert(args[1], args[2]);
    return 0;
  }
  // Only resize and reduce get past this point. Both take input and output as arguments 1 and 2,
  // so they share one job and one Convert call.
  Job job;
  if (args[0] == "resize" && args.size() == 6) {
    if (!ParseInt(args[3], 1, kMaxSide, job.width) || !ParseInt(args[4], 1, kMaxSide, job.height) ||
        !ParseInt(args[5], 0, 8, job.filter))
      return Usage();
  } else if (args[0] == "reduce" && args.size() == 5) {
    int bits = 0;
    if (!ParseInt(args[3], 1, 32, bits) || FormatOfBits(bits) == pfDevice ||
        !ParseInt(args[4], 0, 2, job.mode))
      return Usage();
    job.format = FormatOfBits(bits);
  } else {
    return Usage();
  }
  job.input = args[1];
  job.output = args[2];
  Convert(job);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // Setup runs inside the try block, so an exception from any of these steps is also reported as
    // a message with exit code 1. All of it comes before Run, whose commands use these layers.
    SetProgramArguments(argc, argv);
    InitPlatform();
    InitBase();
    InitRaster();
    InitDocument();
    // Skips the program name. With argc 0 nothing is skipped, so the range stays empty and Run
    // prints the usage text.
    return Run(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "morvell-probe: %s\n", e.what());
  } catch (...) {
    std::fputs("morvell-probe: unknown error\n", stderr);
  }
  // Reached only after one of the handlers has printed its message.
  return kExitFailed;
}
