// Animated cursors: frames (named icons), a sequence of steps showing frames with a display rate
// each, a title, an artist and the "anih" header; the ANI file form (RIFF "ACON").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/Lists.h"
#include "document/IconLibrary.h"
#include "platform/Classes.h"

inline constexpr const char* SInvalidStreamFormat = "Invalid stream format";
inline constexpr int64_t AniMinRiffSize = 44;
inline constexpr int64_t AniMaxRiffSize = 2000000;

// The "anih" chunk: nine int32 values.
struct TAniHeader {
  int32_t HeaderSize = 36;
  int32_t Frames = 0;
  int32_t Steps = 0;
  int32_t Width = 32;
  int32_t Height = 32;
  int32_t BitCount = 4;
  int32_t Planes = 1;
  int32_t DisplayRate = 10;  // jiffies (1/60 s)
  int32_t Flags = 1;         // 1: frames are icon data, 2: a sequence applies
};

// The chunks of an ANI file as stored: lists empty when their chunk is absent; Icons holds the
// offset and size of each "icon" chunk's data in the bytes parsed.
struct TAniChunks {
  TAniHeader Header;
  bool HasHeader = false;
  std::vector<int32_t> Rates, Sequence;
  std::string Title, Artist;
  std::vector<std::pair<size_t, size_t>> Icons;
};
// Raises SInvalidStreamFormat for data that is no RIFF "ACON" of 44 to 2,000,000 bytes.
void ParseAniChunks(const uint8_t* Data, size_t Size, TAniChunks& Chunks);

class TAnimatedCursor : public TPersistent {
public:
  TAnimatedCursor() = default;
  TAnimatedCursor(const TAnimatedCursor&) = delete;
  TAnimatedCursor& operator=(const TAnimatedCursor&) = delete;

  void Clear();
  int GetStepCount() const { return Sequence.Count(); }
  TAdvancedIcon* GetFrame(int Index) const { return Frames.GetIcon(Index); }
  // Step in 0..steps - 1.
  TAdvancedIcon* GetStepFrame(int Step) const;
  // The first image of that icon; nullptr when it has none.
  TSubIcon* GetFrameImage(int Index) const;
  TSubIcon* GetStepImage(int Step) const;

  void AddFrame(std::unique_ptr<TAdvancedIcon> Icon, const std::string& Name);
  void InsertFrame(int Index, std::unique_ptr<TAdvancedIcon> Icon, const std::string& Name);
  void DeleteStep(int Index);
  void MoveStep(int From, int To);
  void ReverseSteps();
  // Takes Other's frames and steps; Other is left empty.
  void AppendAnimation(TAnimatedCursor& Other);
  void AssignTo(TPersistent* Dest) const override;

  // Reads from the stream position; the position ends after the RIFF data.
  void LoadFromStream(TStream& Stream);
  void SaveToStream(TStream& Stream);
  void LoadFromFile(const std::string& FileName);
  void SaveToFile(const std::string& FileName);

  // Sequence, when empty, the identity; steps outside the frames dropped; Rates one per step.
  void Normalise();
  void UpdateHeader();
  const char* ClassName() const override { return "TAnimatedCursor"; }

  TIconList Frames;
  TListLongint Sequence;
  TListLongint Rates;
  std::string Title;
  std::string Artist;
  TAniHeader Header;

private:
  bool IsIdentity() const;
  void Compact();
};
