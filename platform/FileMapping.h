// Read-only streams over a whole file mapped into memory, and the full-size icon graphic.
#pragma once

#include <string>

#include "platform/Graphics.h"
#include "platform/IconHandle.h"
#include "platform/Streams.h"

// The file's bytes through mmap; pages are read only when touched, so a big file costs only
// what is read. A file that cannot be opened or mapped gives an empty stream (no error).
// Writes write nothing and return -1, so WriteBuffer raises the write error.
class TFileMappingStream : public TCustomMemoryStream {
public:
  explicit TFileMappingStream(const std::string& FileName);
  ~TFileMappingStream() override;
  TFileMappingStream(const TFileMappingStream&) = delete;
  TFileMappingStream& operator=(const TFileMappingStream&) = delete;
  int64_t Write(const void* buffer, int64_t count) override;
  const char* ClassName() const override { return "TFileMappingStream"; }

private:
  int fd_ = -1;
  void* view_ = nullptr;
  size_t length_ = 0;
};

// An icon graphic that reports and draws its icon at the icon's own pixel size. It owns the
// handle it holds.
class THiResIcon : public TGraphic {
public:
  THiResIcon();
  ~THiResIcon() override;
  THiResIcon(const THiResIcon&) = delete;
  THiResIcon& operator=(const THiResIcon&) = delete;

  HICON Handle() const { return handle_; }
  // Takes over Icon (the previous one is destroyed) and reports a change.
  void SetHandle(HICON Icon);

  int Width() const override;
  int Height() const override;
  // The size follows the icon.
  void SetWidth(int /*width*/) override {}
  void SetHeight(int /*height*/) override {}
  bool Empty() const override { return handle_ == 0; }
  // The icon at the top-left of rect at its own size; the rest of rect is not used.
  void Draw(TCanvas& canvas, const TRect& rect) override;
  // The icon is made from image data by its owner; streams carry nothing.
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;
  // The sides of the icon's colour bitmap (half the mask's height when it has none).
  virtual void UpdateSize() const;
  const char* ClassName() const override { return "THiResIcon"; }

  mutable int IconHeight;
  mutable int IconWidth;
  mutable bool SizeDirty = false;

protected:
  void Changed() override;

private:
  HICON handle_ = 0;
};
