// Typed details of the image resources of Windows modules: bitmaps (type 2), whole BMP files
// ("DIB"), icon and cursor images (3 and 1) and their groups (14 and 12). Registered with the
// details registry by RegisterResourceGraphics, in the order bitmap, DIB, icon group, cursor
// group, icon, cursor.
#pragma once

#include "document/ResourceModule.h"
#include "platform/Graphics.h"

// Defaults of new resources.
inline constexpr int DefaultBitmapWidth = 128, DefaultBitmapHeight = 96, DefaultBitmapBits = 24;
inline constexpr int DefaultIconSide = 32, DefaultIconBits = 4;
inline constexpr int DefaultCursorHotSpot = 16;

class TPicture;

class TGraphicsResourceDetails : public TResourceDetails {
public:
  // 0 when the data is too short for its header.
  virtual int GetWidth() const = 0;
  virtual int GetHeight() const = 0;
  virtual TPixelFormat GetPixelFormat() const = 0;
  // The picture's graphic becomes the resource's image.
  virtual void GetImage(TPicture& Picture) const = 0;
  // The resource's bytes become the picture's image.
  virtual void SetImage(const TPicture& Picture);
  const char* ClassName() const override { return "TGraphicsResourceDetails"; }

protected:
  // The BITMAPINFOHEADER fields at Offset of the data: width, height and bit count.
  bool InfoHeader(int64_t Offset, int32_t& Width, int32_t& Height, uint16_t& BitCount) const;
};

class TBitmapResourceDetails : public TGraphicsResourceDetails {
public:
  int GetWidth() const override;
  int GetHeight() const override;
  TPixelFormat GetPixelFormat() const override;
  // A BMP file of the data, loaded into a bitmap.
  void GetImage(TPicture& Picture) const override;
  // The picture as BMP: the bytes after the file header (a DIB resource keeps them all).
  void SetImage(const TPicture& Picture) override;
  void InitNew() override;
  const char* ClassName() const override { return "TBitmapResourceDetails"; }

protected:
  virtual int64_t HeaderOffset() const { return 0; }
};

class TDIBResourceDetails : public TBitmapResourceDetails {
public:
  void InitNew() override;
  const char* ClassName() const override { return "TDIBResourceDetails"; }

protected:
  int64_t HeaderOffset() const override { return 14; }
};

class TIconCursorResourceDetails : public TGraphicsResourceDetails {
public:
  int GetWidth() const override;
  int GetHeight() const override;  // of the picture: half the stored height
  TPixelFormat GetPixelFormat() const override;
  // A one-image ICO or CUR file (the hot spot in its entry) loaded into TExIcon or TExCursor;
  // nothing for empty data.
  void GetImage(TPicture& Picture) const override;
  // The stored bytes of the first image of the picture's icon graphic.
  void SetImage(const TPicture& Picture) override;
  void InitNew() override;
  // Removes this image's entry from its group; deletes a group left empty.
  void BeforeDelete() override;
  virtual bool IsCursor() const = 0;
  const char* ClassName() const override { return "TIconCursorResourceDetails"; }
};

class TIconResourceDetails : public TIconCursorResourceDetails {
public:
  bool IsCursor() const override { return false; }
  const char* ClassName() const override { return "TIconResourceDetails"; }
};

class TCursorResourceDetails : public TIconCursorResourceDetails {
public:
  bool IsCursor() const override { return true; }
  const char* ClassName() const override { return "TCursorResourceDetails"; }
};

class TIconCursorGroupResourceDetails : public TResourceDetails {
public:
  // A new image resource of the matching type and a group of one entry for it.
  void InitNew() override;
  // Deletes the group's images from the module.
  void BeforeDelete() override;
  virtual bool IsCursor() const = 0;
  int EntryCount() const;
  // The image id of entry Index.
  int EntryId(int Index) const;
  // Removes the entry listing image Id; true when there was one.
  bool RemoveEntry(int Id);
  const char* ClassName() const override { return "TIconCursorGroupResourceDetails"; }

  uint8_t DeletingImages = 0;
};

class TIconGroupResourceDetails : public TIconCursorGroupResourceDetails {
public:
  bool IsCursor() const override { return false; }
  const char* ClassName() const override { return "TIconGroupResourceDetails"; }
};

class TCursorGroupResourceDetails : public TIconCursorGroupResourceDetails {
public:
  bool IsCursor() const override { return true; }
  const char* ClassName() const override { return "TCursorGroupResourceDetails"; }
};

extern const TResourceDetailsClass BitmapResourceClass, DIBResourceClass, IconGroupResourceClass,
    CursorGroupResourceClass, IconResourceClass, CursorResourceClass;

// Idempotent.
// Also registers TExIcon and TExCursor for "ICO" and "CUR" with the picture-format registry.
void RegisterResourceGraphics();
void UnregisterResourceGraphics();
