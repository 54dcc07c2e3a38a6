/*
 * Serves a file's bytes through a private read-only mapping, and wraps an icon handle as a
 * graphic. The stream's constructor stops early on failure, and the destructor releases only what
 * was acquired. The icon caches its size: a change marks it dirty, and the next size query or draw
 * measures the bitmaps again.
 */
#include "platform/FileMapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Exceptions.h"

TFileMappingStream::TFileMappingStream(const std::string& FileName) {
  fd_ = open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return;
  struct stat info {};
  // mmap refuses a length of zero, so an empty file stops here too. The descriptor stays open
  // until the destructor closes it.
  if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) return;
  length_ = static_cast<size_t>(info.st_size);
  void* view = mmap(nullptr, length_, PROT_READ, MAP_PRIVATE, fd_, 0);
  if (view == MAP_FAILED) {
    length_ = 0;
    return;
  }
  view_ = view;
  SetPointer(view_, static_cast<int64_t>(length_));
}

TFileMappingStream::~TFileMappingStream() {
  if (view_ != nullptr) munmap(view_, length_);
  if (fd_ >= 0) close(fd_);
}

int64_t TFileMappingStream::Write(const void* /*buffer*/, int64_t /*count*/) { return -1; }

// ---- THiResIcon ----

THiResIcon::THiResIcon()
    : IconHeight(GetSystemMetrics(SM_CYICON)), IconWidth(GetSystemMetrics(SM_CXICON)) {}

THiResIcon::~THiResIcon() {
  if (handle_ != 0) DestroyIcon(handle_);
}

void THiResIcon::SetHandle(HICON Icon) {
  // Without this test, setting the handle already held would destroy the icon and then keep its
  // dead handle.
  if (Icon == handle_) return;
  if (handle_ != 0) DestroyIcon(handle_);
  handle_ = Icon;
  Changed();
}

void THiResIcon::Changed() {
  TGraphic::Changed();
  SizeDirty = true;
}

void THiResIcon::UpdateSize() const {
  if (!SizeDirty) return;
  // Cleared before the lookup, so a failed GetIconInfo keeps the old size and is not tried again
  // until the next change.
  SizeDirty = false;
  ICONINFO info;
  if (!GetIconInfo(handle_, info)) return;
  // A mask-only icon's bitmap holds the AND and XOR halves one above the other.
  if (info.hbmColor) {
    IconWidth = info.hbmColor->Width();
    IconHeight = info.hbmColor->Height();
  } else if (info.hbmMask) {
    IconWidth = info.hbmMask->Width();
    // A mask 32 wide and 64 high gives a 32 by 32 icon.
    IconHeight = info.hbmMask->Height() / 2;
  }
}

int THiResIcon::Width() const {
  UpdateSize();
  return IconWidth;
}

int THiResIcon::Height() const {
  UpdateSize();
  return IconHeight;
}

void THiResIcon::Draw(TCanvas& canvas, const TRect& rect) {
  UpdateSize();
  DrawIconEx(canvas, rect.Left, rect.Top, handle_, IconWidth, IconHeight, DI_NORMAL);
}

void THiResIcon::LoadFromStream(TStream& /*stream*/) {
  throw EInvalidGraphicOperation("Icon graphics are made from image data");
}

void THiResIcon::SaveToStream(TStream& /*stream*/) {
  throw EInvalidGraphicOperation("Icon graphics are made from image data");
}
