/*
 * Reads and writes colour lists in several palette file forms and draws them as swatch and preview
 * bitmaps. The Load functions open the file and hand its stream or lines to the matching Read
 * function, which replaces the contents of the caller's list. The resource script shares the
 * colour-table code: its hex text becomes bytes for ReadActPalette, and WriteRgbTriplets serves
 * both savers. The BMP, PNG and GIF savers all draw through MakePaletteBitmap. Only the RIFF form
 * keeps a colour's top byte.
 */
#include "raster/PaletteFiles.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/Lists.h"
#include "base/StrUtils.h"
#include "platform/Classes.h"
#include "platform/Colors.h"
#include "platform/Exceptions.h"
#include "platform/Graphics.h"
#include "platform/Picture.h"
#include "platform/PngImage.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"
#include "raster/BitmapAccess.h"

namespace {

constexpr int kActFullBytes = 768;
// The 768 bytes of 256 triplets plus the 4-byte trailer; ReadActPalette recognises the trailer by
// this exact size alone.
constexpr int kActTrailerBytes = 772;
constexpr int kSwatchCell = 12;
constexpr int kSwatchColumns = 16;
constexpr int kSwatchMaxRows = 16;

uint8_t Red(int32_t c) { return static_cast<uint8_t>(c); }
uint8_t Green(int32_t c) { return static_cast<uint8_t>(c >> 8); }
uint8_t Blue(int32_t c) { return static_cast<uint8_t>(c >> 16); }
// The bytes widen to int before the shifts, so the result always has a top byte of 0.
int32_t Rgb(uint8_t r, uint8_t g, uint8_t b) { return r | (g << 8) | (b << 16); }

// The file name without its folders and its last extension.
std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Searched after the folders are cut off, so a dot in a folder name does no harm. Only the last
  // extension goes: "a.b.act" gives "a.b".
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

// The upper-case base name keeping only 0-9, A-Z and "_".
std::string IdentifierOf(const std::string& path) {
  // Other characters are dropped, not replaced: "my pal-2.act" gives "MYPAL2". The result can be
  // empty, which the callers handle.
  std::string name;
  for (char c : UpperCase(BaseName(path)))
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '_') name += c;
  return name;
}

void SaveText(const std::string& path, const std::string& text) {
  TFileStream file(path, fmCreate);
  file.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

}  // namespace

bool IsRiffPalette(TStream& stream) {
  const int64_t size = stream.Size();
  stream.SetPosition(0);
  uint8_t head[8];
  if (stream.Read(head, 8) != 8 || std::memcmp(head, "RIFF", 4) != 0) return false;
  // The size field leaves out the 8 bytes of this header, so a 1048-byte file normally stores
  // 1040.
  if (int64_t{GetLE32(head + 4)} >= size) return false;
  // Tries the tag at each offset, one byte further each time, so other chunks before it need no
  // parsing. On success the stream stays just behind the tag, where ReadRiffPalette goes on
  // reading.
  while (stream.Position() < size - 8) {
    const int64_t at = stream.Position();
    char tag[8];
    if (stream.Read(tag, 8) != 8) return false;
    if (SameText(std::string_view(tag, 8), "PAL data")) return true;
    stream.SetPosition(at + 1);
  }
  return false;
}

void ReadRiffPalette(TStream& stream, const std::string& name, TListLongint& list) {
  // The check also positions the stream at the chunk size; name serves only for the message.
  if (!IsRiffPalette(stream)) throw Exception(Format(PaletteFileMessages::InvalidFile, name));
  stream.ReadU32();  // chunk size
  stream.ReadU16();  // version
  const int count = stream.ReadU16();
  // Checked before the list is cleared, so a count larger than the data leaves the caller's
  // colours in place.
  if (int64_t{count} * 4 > stream.Remaining()) throw EReadError(PlatformMessages::ReadError);
  list.Clear();
  list.SetCapacity(count);
  for (int i = 0; i < count; ++i) {
    uint8_t e[4];
    stream.ReadBuffer(e, 4);
    // The flags byte is widened to unsigned before the shift, since a value of 128 or more would
    // not fit a signed int.
    list.Add(static_cast<int32_t>(static_cast<uint32_t>(Rgb(e[0], e[1], e[2])) |
                                  (uint32_t{e[3]} << 24)));
  }
}

void LoadRiffPalette(const std::string& path, TListLongint& list) {
  TFileStream file(path, fmOpenRead | fmShareDenyNone);
  ReadRiffPalette(file, path, list);
}

void SaveRiffPalette(const std::string& path, const TListLongint& list) {
  // The count field has 16 bits; colours beyond 65535 are dropped.
  const int count = std::min<int>(list.Count(), 0xFFFF);
  TMemoryStream out;
  out.WriteBytes("RIFF");
  // Placeholder for the size, filled in once the total length is known.
  out.WriteU32(0);
  out.WriteBytes("PAL data");
  // The chunk holds version and count (4 bytes) and 4 bytes per colour: 256 colours give 1028.
  out.WriteU32(static_cast<uint32_t>(4 * count + 4));
  out.WriteU16(0x0300);
  out.WriteU16(static_cast<uint16_t>(count));
  for (int i = 0; i < count; ++i) {
    const int32_t c = list.Get(i);
    const uint8_t e[4] = {Red(c), Green(c), Blue(c), static_cast<uint8_t>(uint32_t(c) >> 24)};
    out.WriteBuffer(e, 4);
  }
  // The size excludes "RIFF" and the field itself, which also keeps it below the file size as
  // IsRiffPalette demands.
  PutLE32(out.Memory() + 4, static_cast<uint32_t>(out.Size() - 8));
  out.SaveToFile(path);
}

bool ReadJascPalette(const TStrings& lines, TListLongint& list) {
  // Cleared before the checks, so a text that is refused leaves an empty list.
  list.Clear();
  // Three header lines and at least one colour line are needed; the version line is not looked at.
  if (lines.Count() <= 3 || LowerCase(Trim(lines.Get(0))) != "jasc-pal") return false;
  const int count = std::max(0, StrToInt(Trim(lines.Get(2))));
  // A count beyond the lines there are raises at the first missing line.
  for (int i = 0; i < count; ++i) {
    // The rectangle parser serves to split the numbers, and the added 0 is its fourth value: "255
    // 128 0" is parsed as "255 128 0 0", with red in Left, green in Top and blue in Right.
    const TRect r = StrToRect(Trim(lines.Get(3 + i)) + " 0");
    // The casts keep the low 8 bits, so 256 becomes 0.
    list.Add(Rgb(static_cast<uint8_t>(r.Left), static_cast<uint8_t>(r.Top),
                 static_cast<uint8_t>(r.Right)));
  }
  return list.Count() > 0;
}

bool LoadJascPalette(const std::string& path, TListLongint& list) {
  TStringList lines;
  lines.LoadFromFile(path);
  return ReadJascPalette(lines, list);
}

void ReadActPalette(TStream& stream, TListLongint& list) {
  const int64_t size = stream.Size();
  // Leftover bytes are ignored: 50 bytes give 16 colours. Without the trailer there is no upper
  // limit, so 900 bytes give 300.
  int64_t count = size / 3;
  if (size == kActTrailerBytes) {
    stream.SetPosition(kActFullBytes);
    const int stored = (stream.ReadU8() << 8) | stream.ReadU8();
    // The fallback to 256 keeps the read below within the 768 colour bytes.
    count = stored >= 1 && stored <= 256 ? stored : 256;
  }
  // Needed after the trailer was read, and for ReadRcPalette, whose memory stream stands at its
  // end after writing.
  stream.SetPosition(0);
  std::vector<uint8_t> bytes(static_cast<size_t>(count * 3));
  stream.ReadBuffer(bytes.data(), count * 3);
  list.Clear();
  list.SetCapacity(static_cast<int32_t>(count));
  for (int64_t i = 0; i < count; ++i) list.Add(Rgb(bytes[i * 3], bytes[i * 3 + 1], bytes[i * 3 + 2]));
}

void LoadActPalette(const std::string& path, TListLongint& list) {
  TFileStream file(path, fmOpenRead | fmShareDenyNone);
  ReadActPalette(file, list);
}

// Writes three bytes per colour without header or count; the top byte of a colour is lost.
void WriteRgbTriplets(TStream& stream, const TListLongint& list) {
  std::vector<uint8_t> bytes;
  bytes.reserve(static_cast<size_t>(list.Count()) * 3);
  for (int i = 0; i < list.Count(); ++i) {
    const int32_t c = list.Get(i);
    bytes.insert(bytes.end(), {Red(c), Green(c), Blue(c)});
  }
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void SaveActPalette(const std::string& path, const TListLongint& list) {
  TListLongint colours;
  // A copy, because the caller's list is const and may have to be cut to 256.
  colours.Assign(&list);
  if (colours.Count() > 256) colours.SetCount(256);
  TMemoryStream out;
  WriteRgbTriplets(out, colours);
  // For 16 colours: 48 bytes, 720 bytes of filler, then 00 10 FF FF. The count fits its byte
  // because 256 never gets here.
  if (colours.Count() != 256) {
    const std::vector<uint8_t> filler(static_cast<size_t>(kActFullBytes - out.Size()), 0);
    out.WriteBuffer(filler.data(), static_cast<int64_t>(filler.size()));
    const uint8_t trailer[4] = {0, static_cast<uint8_t>(colours.Count()), 0xFF, 0xFF};
    out.WriteBuffer(trailer, 4);
  }
  out.SaveToFile(path);
}

void ReadRcPalette(const TStrings& lines, TListLongint& list) {
  TMemoryStream bytes;
  bool inBlock = false;
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string line = Trim(lines.Get(i));
    if (line.empty()) continue;
    if (line == "}") break;
    // Quoted lines count only after this brace, so the block's heading is skipped; anything else
    // on the brace's own line is ignored.
    if (line[0] == '{') {
      inBlock = true;
    } else if (inBlock && line[0] == '\'') {
      std::string hex;
      // Drops the quotes and the spaces between the byte pairs, leaving bare hex digits.
      for (char c : UpperCase(line))
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) hex += c;
      uint8_t buffer[256];
      const int n = HexToBytes(hex, buffer, 256);
      bytes.WriteBuffer(buffer, n);
    }
  }
  // The lines are joined first because a triplet may run over a line end; the colour count then
  // follows from the total length.
  ReadActPalette(bytes, list);
}

void LoadRcPalette(const std::string& path, TListLongint& list) {
  TStringList lines;
  lines.LoadFromFile(path);
  ReadRcPalette(lines, list);
}

std::string RcPaletteName(const std::string& path) {
  std::string name = IdentifierOf(path);
  if (name.empty()) return "ACT1";
  // "16 cols.rc" becomes "ACT16COLS".
  if ((name[0] >= '0' && name[0] <= '9') || name[0] == '_') name = "ACT" + name;
  return name;
}

void SaveRcPalette(const std::string& path, const TListLongint& list) {
  TMemoryStream table;
  // No trailer is written. The length is a multiple of 3 and so can never be 772, which means
  // ReadActPalette derives the count from the length.
  WriteRgbTriplets(table, list);
  std::string text = RcPaletteName(path) + " RCDATA" + LineBreak + "{" + LineBreak;
  const uint8_t* data = table.Memory();
  // Sixteen bytes are 5 colours and a third, so triplets run across lines; 256 colours fill 48
  // lines.
  for (int64_t at = 0; at < table.Size(); at += 16) {
    const int n = static_cast<int>(std::min<int64_t>(16, table.Size() - at));
    text += "'" + BytesToHex(data + at, n, ' ') + "'" + LineBreak;
  }
  text += std::string("}") + LineBreak;
  SaveText(path, text);
}

void SaveSourcePalette(const std::string& path, const TListLongint& list) {
  struct Named {
    int32_t colour;
    const char* name;
  };
  // Values have blue in the high byte and red in the low one, so 0x000080 is the dark red
  // clMaroon.
  static constexpr std::array<Named, 16> kNames = {{
      {0x000000, "clBlack"}, {0x000080, "clMaroon"}, {0x008000, "clGreen"},
      {0x008080, "clOlive"}, {0x800000, "clNavy"},   {0x800080, "clPurple"},
      {0x808000, "clTeal"},  {0x808080, "clGray"},   {0xC0C0C0, "clSilver"},
      {0x0000FF, "clRed"},   {0x00FF00, "clLime"},   {0x00FFFF, "clYellow"},
      {0xFF0000, "clBlue"},  {0xFF00FF, "clFuchsia"}, {0xFFFF00, "clAqua"},
      {0xFFFFFF, "clWhite"},
  }};
  std::string name = IdentifierOf(path);
  // No letter has to be put in front here, as the name follows "PalRGB_".
  if (name.empty()) name = "1";
  std::string text = " PalRGB_" + name + ":array [0.." + IntToStr(list.Count() - 1) +
                     "] of TRGB=(" + LineBreak;
  for (int i = 0; i < list.Count(); ++i) {
    const int32_t c = list.Get(i);
    text += "  (R:$" + IntToHex(Red(c), 2) + ";G:$" + IntToHex(Green(c), 2) + ";B:$" +
            IntToHex(Blue(c), 2) + ")";
    // The comma comes before the name comment and is left out after the last record: red gives
    // "(R:$FF;G:$00;B:$00), {clRed}".
    if (i + 1 < list.Count()) text += ",";
    for (const Named& n : kNames)
      if (n.colour == (c & 0xFFFFFF)) text += std::string(" {") + n.name + "}";
    text += LineBreak;
  }
  text += std::string("  );") + LineBreak;
  SaveText(path, text);
}

void MakePaletteBitmap(const TListLongint& list, TBitmap& bitmap) {
  const int n = std::min<int>(list.Count(), kSwatchColumns * kSwatchMaxRows);
  // Rounded up: 20 colours need 2 rows, a bitmap of 192 x 24. An empty list gives height 0.
  const int rows = (n + kSwatchColumns - 1) / kSwatchColumns;
  // Entries beyond the list repeat the first colour, so the palette has 256 entries whatever the
  // list's length.
  std::vector<TColor> palette(256, n > 0 ? TColor(list.Get(0) & 0xFFFFFF) : TColor(0));
  for (int i = 0; i < n; ++i) palette[static_cast<size_t>(i)] = TColor(list.Get(i) & 0xFFFFFF);
  bitmap.SetPixelFormat(pf8bit);
  bitmap.SetSize(kSwatchCell * kSwatchColumns, kSwatchCell * rows);
  bitmap.SetPalette(palette);
  for (int y = 0; y < bitmap.Height(); ++y) {
    uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x) {
      // The pixel at x 25, y 13 lies in row 1, column 2, which is colour 18. Cells past the last
      // colour show colour 0.
      const int k = (y / kSwatchCell) * kSwatchColumns + x / kSwatchCell;
      row[x] = static_cast<uint8_t>(k < n ? k : 0);
    }
  }
}

void SavePaletteAsBmp(const std::string& path, const TListLongint& list) {
  TBitmap swatch;
  MakePaletteBitmap(list, swatch);
  swatch.SaveToFile(path);
}

void SavePaletteAsPng(const std::string& path, const TListLongint& list) {
  TBitmap swatch;
  MakePaletteBitmap(list, swatch);
  TPNGImage png;
  png.Assign(&swatch);
  png.SaveToFile(path);
}

void SavePaletteAsGif(const std::string& path, const TListLongint& list) {
  const TFileFormat* format = FindFileFormat("gif");
  // Looked up before anything is drawn, so a missing GIF class raises without touching the file.
  if (format == nullptr)
    throw EInvalidGraphic(Format(PictureMessages::UnknownExtension, std::string("gif")));
  TBitmap swatch;
  MakePaletteBitmap(list, swatch);
  std::unique_ptr<TGraphic> gif = format->Factory();
  gif->Assign(&swatch);
  gif->SaveToFile(path);
}

// Chooses a cell size from the number of colours and the width, then sizes the bitmap from the
// cells, so the result need not be width x height. Up to 48 colours height is not used at all.
void DrawPalettePreview(const TListLongint& list, TBitmap& bitmap, int width, int height) {
  const int n = list.Count();
  const int c = width / 8;
  const bool narrow = width >= 80 && width <= 87;
  int cellW = c, cellH = c;
  bool gap = true;
  if (n <= 32) {
    if (narrow) {
      cellH = 20;
      cellW = n <= 2 ? 40 : 20;
    }
  } else if (n <= 48) {
    if (narrow) {
      cellW = 20;
      cellH = 18;
    }
  } else {
    // Many colours: the cells touch. n is at least 49 here, so the divisor for the height is at
    // least 6.
    gap = false;
    cellW = (width - 2) / 8;
    cellH = (height - 2) / ((n + 1) / 8);
  }
  const int rows = (n + 7) / 8;
  // A single row is only as wide as its colours; with more rows the last one is completed with
  // striped cells.
  const int columns = rows == 1 ? n : 8;
  bitmap.SetPixelFormat(pf24bit);
  bitmap.SetSize(std::max(0, cellW * columns + 2), std::max(0, cellH * rows + 2));
  bmpFill(bitmap, clWhite);
  // Comes after the sizing and the fill, so even a width too small for cells leaves a valid white
  // bitmap.
  if (columns <= 0 || cellW <= 0 || cellH <= 0) return;
  const int g = gap ? 1 : 0;
  const TColor shadow = ColorToRGB(clBtnShadow), highlight = ColorToRGB(clBtnHighlight);
  for (int i = 0; i < rows * columns; ++i) {
    const int col = i % columns, row = i / columns;
    // The gap is taken from the right and the top of the cell: a 20-pixel cell in column 0 spans x
    // 1 to 19.
    const TRect r{1 + col * cellW, 1 + row * cellH + g, 1 + (col + 1) * cellW - g,
                  1 + (row + 1) * cellH};
    if (r.Right - r.Left < 2 || r.Bottom - r.Top < 2) continue;
    // Dark top and left edges, then light bottom and right ones; the light edges are drawn last
    // and win the shared corners.
    bmpFillRect(bitmap, shadow, TRect{r.Left, r.Top, r.Right, r.Top + 1});
    bmpFillRect(bitmap, shadow, TRect{r.Left, r.Top, r.Left + 1, r.Bottom});
    bmpFillRect(bitmap, highlight, TRect{r.Left, r.Bottom - 1, r.Right, r.Bottom});
    bmpFillRect(bitmap, highlight, TRect{r.Right - 1, r.Top, r.Right, r.Bottom});
    const TRect inner{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
    // With 10 colours there are 16 cells, and cells 10 to 15 get stripes.
    if (i < n)
      bmpFillRect(bitmap, TColor(list.Get(i) & 0xFFFFFF), inner);
    else
      bmpFillStripesEx(bitmap, 0, 3, clWhite, TColor(0x808080), inner);
  }
}
