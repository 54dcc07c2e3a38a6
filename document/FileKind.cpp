/*
 * Sorts a file into one of the kinds in the header by its first bytes, its size and a few words
 * further in, and counts the group icons of PE and NE executables. DetectFileKind settles what
 * needs no content, then lets Sniff test signatures through a TFileWindow whose position the
 * helpers share. Sniff writes straight into the caller's kind and sub-code, so later tests can
 * override earlier ones, and the size limits come last in their branches. The icon count is a
 * separate path that opens and parses the file afresh on each call.
 */
#include "document/FileKind.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "platform/System.h"

namespace {

constexpr int64_t WindowSize = 65536;

// Read-only access to a regular file through one cached window, so that scans hopping
// through the file read it in blocks and memory stays bounded. Nothing is read outside the
// file: reads past its end come up short, as a plain file read does.
class TFileWindow {
public:
  // The regular-file test comes before the stream is made, so a FIFO or device is not opened at
  // all. The size is taken once here and bounds the reads that follow.
  bool Open(const std::string& fileName) {
    if (!IsRegularFile(fileName)) return false;
    try {
      file_ = std::make_unique<TFileStream>(fileName, fmOpenRead | fmShareDenyNone);
    } catch (const Exception&) {
      return false;
    }
    size_ = file_->Size();
    return size_ >= 0;
  }

  int64_t Size() const { return size_; }
  int64_t Position() const { return pos_; }
  // A negative position becomes 0, but one past the end is kept; reads there return 0 bytes.
  void Seek(int64_t position) { pos_ = std::max<int64_t>(0, position); }
  void Skip(int64_t count) { Seek(pos_ + count); }

  // Up to count bytes at the position, which moves past them; the rest of buffer is zeroed.
  int64_t Read(void* buffer, int64_t count) {
    int64_t n = ReadAt(pos_, buffer, count);
    pos_ += n;
    return n;
  }

  // Up to count bytes at offset without moving; the rest of buffer is zeroed.
  int64_t ReadAt(int64_t offset, void* buffer, int64_t count) {
    auto* out = static_cast<uint8_t*>(buffer);
    std::memset(out, 0, static_cast<size_t>(std::max<int64_t>(count, 0)));
    if (count <= 0 || offset < 0 || offset >= size_) return 0;
    // With 100 bytes in the file, asking for 10 at offset 96 copies 4, leaves 6 zeros and returns
    // 4.
    int64_t want = std::min(count, size_ - offset);
    int64_t done = 0;
    while (done < want) {
      int64_t at = offset + done;
      // An empty window, as at the start or after a failed fill, fails this test for every offset,
      // so a fill comes first.
      if (at < windowStart_ || at >= windowStart_ + windowLength_) {
        if (!Fill(at)) break;
      }
      // A read may cross windows: 4 bytes at 65534 with the window at 0 take 2 bytes, refill at
      // 65536 and take the other 2.
      int64_t n = std::min(want - done, windowStart_ + windowLength_ - at);
      std::memcpy(out + done, window_.data() + (at - windowStart_), static_cast<size_t>(n));
      done += n;
    }
    return done;
  }

  bool ExactAt(int64_t offset, void* buffer, int64_t count) {
    return ReadAt(offset, buffer, count) == count;
  }

private:
  bool Fill(int64_t offset) {
    const int64_t length = std::min(WindowSize, size_ - offset);
    // The buffer only grows, so windowLength_, not the vector's size, tells how many bytes are
    // valid.
    if (static_cast<int64_t>(window_.size()) < length) window_.resize(static_cast<size_t>(length));
    windowStart_ = offset;
    // Cleared before the seek and the read, so that if either fails the old bytes cannot be taken
    // for those at the new start.
    windowLength_ = 0;
    if (file_->Seek(offset, soBeginning) != offset) return false;
    windowLength_ = file_->Read(window_.data(), length);
    return windowLength_ > 0;
  }

  std::unique_ptr<TFileStream> file_;
  int64_t size_ = 0;
  int64_t pos_ = 0;
  std::vector<uint8_t> window_;
  int64_t windowStart_ = 0;
  int64_t windowLength_ = 0;
};

// The first character goes in the lowest byte, to compare directly with a little-endian read:
// Tag("RIFF") is 0x46464952. The array type admits only four-character literals.
constexpr uint32_t Tag(const char (&s)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24);
}

// The same byte order as Tag, for signatures with unprintable bytes. b3 is widened first because a
// byte of 0x80 or more shifted by 24 does not fit an int.
constexpr uint32_t Bytes4(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  return b0 | (b1 << 8) | (b2 << 16) | (static_cast<uint32_t>(b3) << 24);
}

// A short read leaves zeros in the missing bytes, so the caller cannot tell the end of the file
// from stored zeros.
uint32_t ReadU32(TFileWindow& f) {
  uint8_t b[4];
  f.Read(b, 4);
  return GetLE32(b);
}

uint16_t ReadU16(TFileWindow& f) {
  uint8_t b[2];
  f.Read(b, 2);
  return GetLE16(b);
}

// Turns a big-endian field read as little-endian into its value: bytes 00 00 01 00 read as
// 0x00010000 and come out as 256.
uint32_t SwapBytes32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

const char* const MacIconTags[] = {"ICN#", "h8mk", "icl4", "icl8", "il32", "ich#", "ich4", "ich8",
                                   "ih32", "ics#", "ics4", "ics8", "is32", "it32", "icns", "ic08",
                                   "ic09", "ic10", "ic11", "ic12", "ic13", "ic14"};

// One of the Mac icon tags within the next 5,600 bytes; the position is kept.
bool HasMacIconTag(TFileWindow& f, int64_t size) {
  int64_t pos = f.Position();
  int64_t count = std::min<int64_t>(5600, size - pos);
  if (count < 4) return false;
  std::vector<char> bytes(static_cast<size_t>(count));
  count = f.ReadAt(pos, bytes.data(), count);
  std::string_view data(bytes.data(), static_cast<size_t>(count));
  // Tags match at any byte offset, aligned or not.
  for (const char* tag : MacIconTags)
    if (data.find(std::string_view(tag, 4)) != std::string_view::npos) return true;
  return false;
}

// Five little-endian words at 271 or at 287 counting up as a MacBinary header's do.
bool LooksLikeMacBinary(TFileWindow& f) {
  for (int64_t offset : {271, 287}) {
    uint8_t b[10];
    if (!f.ExactAt(offset, b, 10)) continue;
    int w[5];
    for (int i = 0; i < 5; ++i) w[i] = GetLE16(b + 2 * i);
    // For example 5, 6, 7, 9, 8 passes: three in a row, then a jump of two and one back.
    if (w[1] == w[0] + 1 && w[2] == w[1] + 1 && w[3] == w[2] + 2 && w[4] == w[3] - 1) return true;
  }
  return false;
}

// An 18-byte TGA header at the position with a known image type, colour-map entry size and
// pixel depth; the position is kept.
bool IsTGAHeader(TFileWindow& f, int64_t size) {
  int64_t pos = f.Position();
  // Asks for 19 bytes, so that at least one byte follows the header.
  if (size - pos < 19) return false;
  uint8_t h[18];
  if (!f.ExactAt(pos, h, 18)) return false;
  auto oneOf = [](uint8_t v, std::initializer_list<uint8_t> set) {
    return std::find(set.begin(), set.end(), v) != set.end();
  };
  return oneOf(h[2], {1, 2, 3, 9, 10, 11}) && h[1] < 2 && oneOf(h[7], {0, 15, 16, 24, 32}) &&
         oneOf(h[16], {8, 15, 16, 24, 32});
}

// Colour components of the first SOF0 or SOF2 frame; -1 when none is found.
int JpegComponentCount(TFileWindow& f) {
  // Walks the segments from the start of the file, whatever the position was, and leaves the
  // position where the walk ended.
  f.Seek(0);
  uint8_t b[2];
  while (true) {
    if (f.Read(b, 1) != 1 || b[0] != 0xFF) return -1;
    if (f.Read(b, 1) != 1) return -1;
    uint8_t marker = b[0];
    // These markers carry no length field, so the next marker follows at once. The start-of-image
    // marker at offset 0 is passed this way.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9)) continue;
    if (f.Read(b, 2) != 2) return -1;
    int length = (b[0] << 8) | b[1];
    if (marker == 0xC0 || marker == 0xC2) {
      // Passes the sample precision (1 byte), height (2) and width (2) to reach the component
      // count.
      f.Skip(5);
      if (f.Read(b, 1) != 1) return -1;
      return b[0];
    }
    // The length includes its own two bytes, already read, so 16 skips 14. A length of 0 or 1
    // steps back onto a length byte, which is not 0xFF, and the walk ends with -1.
    f.Skip(length - 2);
  }
}

bool IsLetterOrDigit(uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Expects kind to arrive as fkUnknown and sub as 0, and leaves them so when nothing matches. The
// branches exclude one another, so a file that enters one and fails its inner tests is offered
// only to the TGA test at the end.
void Sniff(TFileWindow& f, int64_t size, int& kind, int& sub) {
  uint8_t head[4];
  int64_t got = f.Read(head, 4);
  if (got <= 0) return;
  const uint8_t b0 = head[0], b1 = head[1], b2 = head[2], b3 = head[3];
  const uint32_t d0 = GetLE32(head);
  const uint16_t w0 = GetLE16(head), w1 = GetLE16(head + 2);

  if (w0 == 0 && w1 <= 2) {
    // Icon header, resource file or resource fork.
    uint32_t d1 = ReadU32(f);
    // A 32-bit resource file opens with an empty entry: data size 0, header size 32, then type and
    // name both given as number 0, which read as 0xFFFF each.
    if (d0 == 0 && d1 == 32) {
      uint32_t d2 = ReadU32(f);
      uint32_t d3 = ReadU32(f);
      if (d2 == 0xFFFF && d3 == 0xFFFF && size > 20) {
        uint32_t d4 = ReadU32(f);
        uint32_t d5 = ReadU32(f);
        if (d4 == 0 && d5 == 0) kind = fkRes32;
      }
    } else {
      // The low word is the image count of an icon or cursor directory; zero rules that out.
      if ((d1 & 0xFFFF) != 0) {
        kind = fkIcon;
        sub = w1;
      }
      // In a resource fork this is the big-endian offset of the resource map, which begins with a
      // copy of the fork's header, so the word at m + 4 repeats d1. For an icon file with one 32
      // by 32 image the bytes 01 00 20 20 give about 16.8 million, normally past the end.
      int64_t m = SwapBytes32(d1);
      if (m > 132 && m < size - 4) {
        f.Seek(m + 4);
        if (ReadU32(f) == d1)
          kind = HasMacIconTag(f, size) ? fkMacIcon : fkTooBig;
        else if (LooksLikeMacBinary(f))
          kind = fkMacIcon;
        if (size > SniffRiffMacLimit) kind = fkTooBig;
      }
    }
  } else if (w0 == 1) {
    f.Seek(18);
    if (ReadU32(f) == 40) {
      kind = fkIcon;
      sub = 4;
      if (size > SniffJpegIconLimit) kind = fkTooBig;
    }
  } else if (w0 == 0x5A4D) {  // "MZ"
    f.Seek(60);
    uint16_t offset = ReadU16(f);
    f.Seek(offset);
    if (ReadU16(f) == 0x454E) {  // "NE"
      kind = fkExecutable;
      sub = 1;
    } else {
      // Steps back over the two bytes just read, so the four-byte signature is read from its
      // start.
      f.Skip(-2);
      if (ReadU32(f) == Bytes4('P', 'E', 0, 0)) {
        kind = fkExecutable;
        sub = 2;
      }
    }
  } else if (d0 == Tag("RIFF")) {
    int64_t length = ReadU32(f);
    // RIFF stores the file size less 8, but the full size and the size less 4 pass too: for 1000
    // bytes, 992, 1000 and 996 are accepted.
    if (size == length || size == length + 8 || size == length + 4) {
      uint32_t form = ReadU32(f);
      if (form == Tag("ACON"))
        kind = fkAniCursor;
      else if (form == Tag("PAL "))
        kind = fkRiffPalette;
      if (size > SniffRiffMacLimit) kind = fkTooBig;
    }
  } else if ((d0 & 0xFFFFFF) == 0xFFD8FF &&
             (b3 == 0xE0 || b3 == 0xFE || b3 == 0xE1 || b3 == 0xDB || b3 == 0xED)) {
    kind = fkJpeg;
    sub = JpegComponentCount(f);
    // Four components get a kind of their own; sub stays 4. The size limit below overrides both
    // JPEG kinds.
    if (sub == 4) kind = fkJpegCmyk;
    if (size > SniffJpegIconLimit) kind = fkTooBig;
  } else if (d0 == Bytes4('G', 'I', 'F', 0) || d0 == Tag("GIF8")) {
    kind = fkGif;
  } else if (w0 == 0x4D42) {  // "BM"
    kind = fkBmp;
  } else if (d0 == Bytes4(0x89, 'P', 'N', 'G')) {
    if (ReadU32(f) == Bytes4(0x0D, 0x0A, 0x1A, 0x0A)) kind = fkPng;
  } else if (d0 == Tag("8BPS")) {
    uint8_t v[2];
    f.Read(v, 2);
    // The version is big-endian. A value other than 1 stays in sub while the kind remains unknown.
    sub = (v[0] << 8) | v[1];
    if (sub == 1) kind = fkPsd;
  } else if (d0 == Tag("ICC0")) {
    uint32_t n = ReadU32(f);
    uint32_t t = ReadU32(f);
    if (n == 1 && t == Tag("ICON")) kind = fkIconCollection;
  } else if (d0 == Bytes4(0xB7, 'I', 'C', 'P')) {
    kind = fkIconProject;
    uint8_t s = 0;
    f.Read(&s, 1);
    sub = s;
  } else if (d0 == Tag("icns") || d0 == Bytes4(0x00, 0x05, 0x16, 0x07)) {
    // The search starts at byte 4, behind the signature; from byte 0 the "icns" entry of the tag
    // list would match the signature itself.
    kind = HasMacIconTag(f, size) ? fkMacIcon : fkTooBig;
    if (size > SniffRiffMacLimit) kind = fkTooBig;
  } else if ((b0 == 10 || b0 == 12) && (b1 == 0 || b1 == 2 || b1 == 3 || b1 == 5) && b2 < 2 &&
             (b3 == 0 || b3 == 1 || b3 == 4 || b3 == 8) && size > 128) {
    kind = fkPcx;
  } else if (d0 == Bytes4('P', 'K', 3, 4)) {
    kind = fkArchive;
  } else if (d0 == Tag("Rar!")) {
    kind = fkArchive;
    // Version 4 continues with 1A 07 00; the newer format has 01 as the third byte and stays
    // fkArchive.
    if ((ReadU32(f) & 0xFFFFFF) == 0x00071A) kind = fkRar4;
  } else if (w0 == 0x4D4D || w0 == 0x4949) {  // "MM", "II"
    if (d0 == Bytes4('I', 'I', 0x2A, 0) || d0 == Bytes4('M', 'M', 0, 0x2A)) {
      kind = fkTiff;
      sub = 42;
    }
  } else if ((d0 & 0xFFFFFF) == 0x0002FF && size > 20 &&
             (b3 == '-' || b3 == '.' || b3 == '_' || IsLetterOrDigit(b3))) {
    kind = fkRes16;
  }

  // TGA has no signature, so it is tried last and only on files still unknown. One starting 00 00
  // 02 00 00 00 00 00 passes through the first branch unclaimed, since its image count and map
  // offset are both 0, and is recognised here.
  if (kind == fkUnknown && b1 < 2 &&
      (b2 == 1 || b2 == 2 || b2 == 3 || b2 == 9 || b2 == 10 || b2 == 11)) {
    f.Seek(0);
    if (IsTGAHeader(f, size)) kind = fkTga;
  }
}

// The group icons of an executable: the count, and whether there are any.
struct TExeIcons {
  int32_t Count = -1;
  bool Has = false;
};

constexpr uint32_t RtGroupIcon = 14;

// Each directory entry read costs one unit of a budget of what the file can hold, so that
// directories pointing at one another again and again cannot make the walk run long.
class TEntryBudget {
public:
  // An entry takes 8 bytes, so a file of 80,000 bytes allows 10,000 entries.
  explicit TEntryBudget(int64_t fileSize) : left_(fileSize / 8) {}
  bool Take(int64_t n) {
    if (n > left_) return false;
    left_ -= n;
    return true;
  }

private:
  int64_t left_;
};

// Named plus id entries of the resource directory at offset; -1 when it lies outside.
int64_t DirectoryEntryCount(TFileWindow& f, int64_t offset) {
  uint8_t h[16];
  if (!f.ExactAt(offset, h, 16)) return -1;
  return static_cast<int64_t>(GetLE16(h + 12)) + GetLE16(h + 14);
}

TExeIcons CountPeGroupIcons(TFileWindow& f, int64_t header) {
  TExeIcons result;
  uint8_t fileHeader[20];
  // The 20-byte file header follows the 4-byte signature, which puts the optional header at 24.
  if (!f.ExactAt(header + 4, fileHeader, 20)) return result;
  const int sectionCount = GetLE16(fileHeader + 2);
  const int optionalSize = GetLE16(fileHeader + 16);
  const int64_t optional = header + 24;
  // The resource entry of the data directories ends at offset 120 of the optional header.
  if (optionalSize < 120) return result;
  uint8_t opt[120];
  if (!f.ExactAt(optional, opt, 120)) return result;
  const uint16_t magic = GetLE16(opt);
  // Only layouts with the resource address at offset 112 pass. PE32+ (0x20B) has its directories
  // 16 bytes further on and gives -1.
  if (magic != 0x10B && magic != 0x107) return result;
  const uint32_t resourceAddress = GetLE32(opt + 112);

  int64_t base = 0;
  const int64_t sections = optional + optionalSize;
  for (int i = 0; i < sectionCount; ++i) {
    uint8_t sh[40];
    if (!f.ExactAt(sections + 40 * static_cast<int64_t>(i), sh, 40)) return result;
    // The section that starts at the resource address supplies the file offset of the tree.
    // Offsets inside the tree are relative to that start, hence base is added to each below.
    if (GetLE32(sh + 12) == resourceAddress) base = GetLE32(sh + 20);
  }
  if (base == 0) return result;

  TEntryBudget budget(f.Size());
  int64_t rootCount = DirectoryEntryCount(f, base);
  // The whole count is charged before the first entry is read, so an inflated one fails at once.
  if (rootCount < 0 || !budget.Take(rootCount)) return result;
  int64_t total = 0;
  for (int64_t i = 0; i < rootCount; ++i) {
    uint8_t e[8];
    if (!f.ExactAt(base + 16 + 8 * i, e, 8)) return result;
    if (GetLE32(e) != RtGroupIcon) continue;
    result.Has = true;
    // The top bit only marks the target as a subdirectory and is not part of the offset.
    int64_t names = base + (GetLE32(e + 4) & 0x7FFFFFFF);
    int64_t nameCount = DirectoryEntryCount(f, names);
    if (nameCount < 0 || !budget.Take(nameCount)) return result;
    for (int64_t j = 0; j < nameCount; ++j) {
      uint8_t ne[8];
      if (!f.ExactAt(names + 16 + 8 * j, ne, 8)) return result;
      int64_t languages = DirectoryEntryCount(f, base + (GetLE32(ne + 4) & 0x7FFFFFFF));
      if (languages < 0) return result;
      // Each language version counts: 3 groups in 2 languages each make 6.
      total += languages;
    }
  }
  result.Count = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
  return result;
}

TExeIcons CountNeGroupIcons(TFileWindow& f, int64_t header) {
  TExeIcons result;
  uint8_t ne[64];
  if (!f.ExactAt(header, ne, 64)) return result;
  const int64_t table = header + GetLE16(ne + 36);
  // A table that ends before its first type entry holds no group icons.
  result.Count = 0;
  int64_t pos = table + 2;  // after the alignment shift
  while (true) {
    uint8_t t[8];
    if (!f.ExactAt(pos, t, 8)) return result;
    const uint16_t type = GetLE16(t);
    const int64_t count = GetLE16(t + 2);
    pos += 8;
    // 0x800E is type 14 with the high bit that marks a numeric type. The walk stops at this entry,
    // so its count is the result.
    if (type == 0x800E) {
      result.Count = static_cast<int32_t>(count);
      result.Has = true;
      return result;
    }
    // Type 0 ends the table. Otherwise 12 bytes per resource are skipped, 36 for 3 of them; a
    // block running past the file ends the walk with Count still 0.
    if (type == 0 || pos + count * 12 > f.Size()) return result;
    pos += count * 12;
  }
}

TExeIcons ExeGroupIcons(const std::string& fileName) {
  TExeIcons none;
  TFileWindow f;
  if (!f.Open(fileName)) return none;
  uint8_t dos[64];
  if (!f.ExactAt(0, dos, 64) || dos[0] != 'M' || dos[1] != 'Z') return none;
  const int64_t header = GetLE32(dos + 60);
  uint8_t sig[2];
  if (!f.ExactAt(header, sig, 2)) return none;
  try {
    if (sig[0] == 'N' && sig[1] == 'E') return CountNeGroupIcons(f, header);
    if (sig[0] == 'P' && sig[1] == 'E') return CountPeGroupIcons(f, header);
  } catch (const std::exception&) {
    // A failing system read counts as a file that does not parse.
  }
  return none;
}

}  // namespace

void DetectFileKind(const std::string& FileName, int& Kind, int& Sub) {
  Kind = fkUnknown;
  Sub = 0;
  if (FileName.empty() || DirectoryExists(FileName)) return;
  int64_t size = GetFileSize64(FileName);
  if (size < 0) return;
  // Comes after the size test, so a missing file stays unknown and is not reported as one that
  // cannot be opened.
  if (!IsRegularFile(FileName)) {
    Kind = fkCannotOpen;
    return;
  }
  if (size == 0) {
    Kind = fkEmpty;
    return;
  }
  if (size <= 4) return;
  TFileWindow file;
  if (!file.Open(FileName)) {
    Kind = fkCannotOpen;
    return;
  }
  try {
    Sniff(file, size, Kind, Sub);
  } catch (const std::exception&) {
    // Reading never raises for content; a failing system read leaves what was found.
  }
}

const char* FileKindName(int Kind, int Sub) {
  switch (Kind) {
    case fkUnknown: return "unknown";
    case fkIcon: return Sub == 2 ? "cur" : (Sub == 4 ? "icoimage" : "ico");
    case fkExecutable: return "exe";
    case fkAniCursor: return "ani";
    case fkJpeg: return "jpeg";
    case fkBmp: return "bmp";
    case fkGif: return "gif";
    case fkPng: return "png";
    case fkPsd: return "psd";
    case fkRiffPalette: return "pal";
    case fkIconCollection: return "icc";
    case fkTga: return "tga";
    case fkIconProject: return "icpr";
    case fkPcx: return "pcx";
    case fkTiff: return "tiff";
    case fkMacIcon: return "mac";
    case fkArchive: return "archive";
    case fkRar4: return "rar4";
    case fkRes32: return "res";
    case fkRes16: return "res16";
    case fkTooBig: return "toobig";
    case fkEmpty: return "empty";
    case fkCannotOpen: return "unreadable";
    case fkJpegCmyk: return "jpeg-cmyk";
    default: return "unknown";
  }
}

// This and ExeHasGroupIcons each parse the whole file again, so asking both costs two passes.
int32_t CountExeGroupIcons(const std::string& FileName) { return ExeGroupIcons(FileName).Count; }

bool ExeHasGroupIcons(const std::string& FileName) { return ExeGroupIcons(FileName).Has; }
