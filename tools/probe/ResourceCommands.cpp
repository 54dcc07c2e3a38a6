/*
 * Pulls the images of animated cursors and executables into one project, and writes an icon's
 * images out as ANI or RES. Both kinds of input pass through TakeWithSuffix, which adds one text
 * suffix per image and then hands the icon to the project, so the caller can print each image with
 * its origin. ProbeAni stands apart: it parses the chunks and prints header fields and lists
 * without loading an image.
 */
#include "tools/probe/ResourceCommands.h"

#include <cstdio>

#include "base/Paths.h"
#include "document/AdvancedIcon.h"
#include "document/AnimatedCursor.h"
#include "document/FileKind.h"
#include "document/IconLibrary.h"
#include "document/PEModule.h"
#include "document/ResFile.h"
#include "document/iconproject.h"
#include "platform/FileMapping.h"
#include "platform/SysUtils.h"

namespace {

std::string HotSpot(const TSubIcon& image) {
  return Format(" hotspot=%d,%d", int{image.HotSpotX}, int{image.HotSpotY});
}

// Hot spots are read before TakeAllImages gets the icon, so the suffixes do not depend on what
// that call leaves in it. For a cursor the result reads like " hotspot=3,5 frame=0".
void TakeWithSuffix(TAdvancedIcon& icon, TIconProject& project, std::vector<std::string>& suffixes,
                    const std::string& suffix, bool cursor) {
  for (int i = 0; i < icon.Images.Count(); ++i)
    suffixes.push_back((cursor ? HotSpot(*icon.Images.Get(i)) : std::string()) + suffix);
  project.TakeAllImages(&icon);
}

// The comma goes before every value but the first: 3, 1, 2 gives "3,1,2". An empty list gives
// empty text, so ProbeAni still prints its key with nothing after "=".
std::string Joined(const std::vector<int32_t>& values) {
  std::string text;
  for (size_t i = 0; i < values.size(); ++i) text += (i ? "," : "") + IntToStr(values[i]);
  return text;
}

}  // namespace

bool ProbeLoadResourceKinds(const std::string& file, int kind, TIconProject& project,
                            std::vector<std::string>& suffixes) {
  if (kind == fkAniCursor) {
    std::vector<std::unique_ptr<TAdvancedIcon>> frames;
    TAdvancedIcon unused;
    unused.LoadFromAniFile(file, 0, &frames);
    for (size_t f = 0; f < frames.size(); ++f)
      TakeWithSuffix(*frames[f], project, suffixes, Format(" frame=%d", static_cast<int>(f)), true);
    return true;
  }
  if (kind != fkExecutable) return false;
  bool isPE = false;
  // True means the kind is handled here, not that images were found: a file that fails this test
  // adds nothing and still returns true.
  if (!IsExecutableFile(file, isPE)) return true;
  if (!isPE) {
    TIconLibrary library;
    library.LoadFromFile(file);
    for (int i = 0; i < library.Icons.Count(); ++i)
      TakeWithSuffix(*library.GetIcon(i), project, suffixes, " group=" + library.Icons[i], false);
    return true;
  }
  TPEResourceModule module;
  module.LoadFromFile(file);
  for (int i = 0; i < module.GetResourceCount(); ++i) {
    const TResourceDetails* details = module.GetResourceDetails(i);
    // Resource types are compared as decimal text: 12 is Windows' group cursor type and 14 its
    // group icon type. Other resources are skipped, and only cursors get a hot spot in their
    // suffix.
    const bool cursor = details->ResourceType == "12";
    if (!cursor && details->ResourceType != "14") continue;
    TAdvancedIcon icon;
    if (cursor)
      icon.LoadCursorGroup(module, details->ResourceName);
    else
      icon.LoadFromPEResource(module, details->ResourceName);
    TakeWithSuffix(icon, project, suffixes, " group=" + details->ResourceName, cursor);
  }
  return true;
}

void ProbeAni(const std::string& file) {
  TFileMappingStream data(file);
  // A zero-length file stops here with an error and never reaches the chunk parser.
  if (data.Size() == 0) throw EFOpenError(file + ": cannot read the file");
  TAniChunks chunks;
  ParseAniChunks(data.Memory(), static_cast<size_t>(data.Size()), chunks);
  const TAniHeader& h = chunks.Header;
  std::printf(
      "frames=%d\nsteps=%d\nwidth=%d\nheight=%d\nbits=%d\nplanes=%d\nrate=%d\nflags=%d\n"
      "rates=%s\nsequence=%s\n",
      h.Frames, h.Steps, h.Width, h.Height, h.BitCount, h.Planes, h.DisplayRate, h.Flags,
      Joined(chunks.Rates).c_str(), Joined(chunks.Sequence).c_str());
}

bool ProbeIsResourceOutput(const std::string& output) {
  const std::string ext = GetFileExtLower(output);
  return ext == "ani" || ext == "res";
}

void ProbeConvertResource(const TAdvancedIcon& icon, bool cursor, const std::string& output) {
  // Only "ani" is tested; any other extension is written as RES, so callers ask
  // ProbeIsResourceOutput first.
  if (GetFileExtLower(output) == "ani") {
    TAnimatedCursor animation;
    for (int i = 0; i < icon.Images.Count(); ++i) {
      auto frame = std::make_unique<TAdvancedCursor>();
      // The source icon is const, so each frame gets its own copy of one image. The frame is then
      // moved into the animation, which holds it through the save.
      frame->Images.Add(TSubIcon::CreateCopy(*icon.Images.Get(i)));
      animation.AddFrame(std::move(frame), "");
    }
    animation.SaveToFile(output);
    return;
  }
  TResModule module;
  AddIconToResModule(module, icon, "1", cursor, 0);
  module.SaveToFile(output);
}
