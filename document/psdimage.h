// Photoshop documents ("8BPS", version 1): the composite becomes the bitmap itself, the layers
// are kept as TPSDLayer planes. Registered as "PSD" and "PDD".
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "base/Lists.h"
#include "platform/Graphics.h"
#include "platform/Streams.h"

namespace PsdMessages {
inline constexpr const char* InvalidStreamFormat = "Invalid stream format";
}

struct TPSDHeader {
  char Signature[4] = {'8', 'B', 'P', 'S'};
  uint16_t Version = 1;
  uint8_t Reserved[6] = {};
  uint16_t Channels = 0;
  uint32_t Height = 0;
  uint32_t Width = 0;
  uint16_t Depth = 8;
  uint16_t Mode = 3;  // 0 bitmap, 1 grey, 2 indexed, 3 RGB, 4 CMYK, 8 duotone, 9 Lab
};

class TPSDLayer : public TPersistent {
public:
  TPSDLayer();
  ~TPSDLayer() override;

  int32_t Top = 0, Left = 0, Bottom = 0, Right = 0;
  int16_t ChannelCount = 0;
  TListLongint ChannelIds;      // 0 red or grey, 1 green, 2 blue, -1 transparency, -2 user mask
  TListLongint ChannelLengths;  // bytes in the file, compression word included
  std::string BlendMode = "norm";
  uint8_t Opacity = 255;
  uint8_t Clipping = 0;
  uint8_t Flags = 0;
  std::unique_ptr<TMemoryStream> ExtraData;
  std::vector<std::unique_ptr<TMemoryStream>> ChannelData;  // width x height bytes, top row first

  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  // The layer name kept in the extra data (after the mask and blending-range blocks); empty
  // when there is none.
  std::string Name() const;

  const char* ClassName() const override { return "TPSDLayer"; }
};

// PackBits: a control byte 0..127 copies the next c + 1 bytes, -127..-1 repeats the next byte
// 1 - c times, -128 does nothing. Decodes `size` packed bytes into at most `outSize` bytes and
// returns the count written.
class TPackbitsRLE {
public:
  static size_t Decode(const uint8_t* data, size_t size, uint8_t* out, size_t outSize);
};

class TPSDImage : public TBitmap {
public:
  TPSDImage();
  ~TPSDImage() override;

  std::array<std::array<uint8_t, 256>, 3> ColorData{};  // red, green, blue of indexed images
  std::vector<std::unique_ptr<TPSDLayer>> Layers;
  TPSDHeader Header;

  // A bitmap source also sets the header's width and height.
  void Assign(const TPersistent* source) override;
  // Raises "Invalid stream format" for a file that is not a PSD of a mode and depth it reads,
  // "Invalid image" for a side over the program's limit, the stream read error when it ends
  // early.
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;

  // The layer in a bitmap of the document's size (32-bit with alpha, or 24-bit); empty when
  // the layer has fewer than two channels or lacks a colour plane.
  void GetLayerBitmap(int index, TBitmap& bitmap) const;
  // The layer's own pixels (its width and height, not placed): 32-bit with the alpha plane
  // (255 without one); empty as GetLayerBitmap.
  void GetLayerPixels(int index, TBitmap& bitmap) const;
  // Appends a layer made from the bitmap (and the mask, white = transparent) at (left, top).
  void AddLayer(const TBitmap& bitmap, const TBitmap* mask, int top, int left);

  const char* ClassName() const override { return "TPSDImage"; }

private:
  void ReadLayers(TByteReader& in, size_t end, int depth);
};

void RegisterPsdFormat();
