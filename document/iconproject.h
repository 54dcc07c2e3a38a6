// The layered project: the images of a document with, parallel to them, one list of layers
// per image. A layer is a 32-bit bitmap with alpha and a few compositing settings; flattening a
// list composes its visible layers into one picture that is written back into its image. The
// project stores itself as an "ICPR" stream and reads ICO and CUR streams as well.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Classes.h"
#include "platform/Colors.h"
#include "platform/Graphics.h"
#include "platform/Types.h"

class TAdvancedIcon;
class TCanvas;
class TClipboard;
class TStream;
class TSubIcon;

// The first four bytes of an ICPR stream.
inline constexpr uint8_t IconProjectMagic[4] = {0xB7, 0x49, 0x43, 0x50};
inline constexpr const char* IconProjectExtension = "ICPR";
inline constexpr const char* IconProjectDescription = "Icon Project";

class TIconLayer : public TPersistent {
public:
  // An empty pf32bit bitmap; every other field 0, empty or false.
  TIconLayer();
  ~TIconLayer() override;
  TIconLayer(const TIconLayer&) = delete;
  TIconLayer& operator=(const TIconLayer&) = delete;

  // Composed when present, else Bitmap.
  TBitmap* GetImageBitmap() const { return Composed ? Composed.get() : Bitmap.get(); }
  // Rebuilds Composed from Bitmap with fade and shadow, or drops it when none applies; clears
  // Changed.
  void Compose();

  // The layer record. A record of another version than 0 is read as its version byte only and
  // the layer keeps its content.
  void LoadFromStream(TStream& Stream);
  // Turns Bitmap into pf32bit first when it is not.
  void SaveToStream(TStream& Stream);

  // From a TSubIcon: its colour picture with alpha (from the mask for images below 32 bits).
  // From a TIconLayer: its bitmap and stored settings, then Compose. Else the base rule.
  void Assign(const TPersistent* Source) override;
  // To a TSubIcon: the composed picture becomes the image (mask from alpha); the image keeps
  // its hot spot. Else the base rule.
  void AssignTo(TPersistent* Dest) const override;

  const char* ClassName() const override { return "TIconLayer"; }

  std::unique_ptr<TBitmap> Bitmap;
  std::unique_ptr<TBitmap> Composed;
  uint8_t Fade = 0;               // alpha := alpha * (255 - Fade) / 255
  uint8_t ShadowIntensity = 0;    // 0: no shadow
  int32_t ShadowOffsetY = 0;      // hundredths of a pixel, down
  int32_t ShadowOffsetX = 0;      // hundredths of a pixel, right
  uint8_t ShadowRadius = 0;
  TColor ShadowColor = 0;         // neither copied nor stored
  int32_t OffsetX = 0;
  int32_t OffsetY = 0;
  std::string Name;
  int32_t Extra = 0;              // kept, not interpreted
  bool Hidden = false;
  bool Changed = false;           // differs from what was last written into its image
  bool Active = false;            // receives the edits
  // Any object the user of the layer attaches; freed with the layer.
  std::unique_ptr<TObject> Attached;
};

class TIconLayersList : public TPersistent {
public:
  TIconLayersList() = default;
  ~TIconLayersList() override = default;
  TIconLayersList(const TIconLayersList&) = delete;
  TIconLayersList& operator=(const TIconLayersList&) = delete;

  int Count() const { return static_cast<int>(Layers.size()); }
  void Clear() { Layers.clear(); }
  // EListError for an index outside the list.
  TIconLayer* GetLayer(int Index) const;

  // From a TSubIcon: one layer made from the image. From a TIconLayersList: copies of its
  // layers in order. Else the base rule.
  void Assign(const TPersistent* Source) override;
  // To a TSubIcon: the flattened layers become the image (mask from alpha); the image keeps
  // its hot spot. Else the base rule.
  void AssignTo(TPersistent* Dest) const override;

  // The visible layers composed bottom to top into Bitmap (made pf32bit). A Bitmap of width 0
  // takes the size of layer 0. Background clNone composes into Bitmap itself; another colour
  // gives an opaque result over that colour.
  void Flatten(TBitmap& Bitmap, TColor Background) const;
  // The same over the part of the layers inside Rect, placed at the result's top-left, with
  // layer Index replaced by the solid ARGB Color; Bitmap takes Rect's size.
  void FlattenWithSubstitute(TBitmap& Bitmap, const TRect& Rect, uint32_t Color,
                             TColor Background, int Index) const;
  // One pixel of that composition (B, G, R, A in memory order); 0 for an empty list.
  uint32_t PixelWithSubstitute(int X, int Y, uint32_t Color, TColor Background,
                               int Index) const;
  // The composed pixel without substitute or background, red and blue swapped (0xAABBGGRR).
  uint32_t GetPixel(int X, int Y) const;

  // Clears, then (with a stream) reads int32 K and K layer records. A record of a version
  // other than 0 raises EReadError: what follows it cannot be read.
  void LoadFromStream(TStream* Stream);
  // (With a stream) writes int32 K and the K layer records.
  void SaveToStream(TStream* Stream) const;

  bool HasChangedLayer() const;

  const char* ClassName() const override { return "TIconLayersList"; }

  // Index 0 is the top layer, the last index the bottom one.
  std::vector<std::unique_ptr<TIconLayer>> Layers;
};

class TIconProject : public TGraphic {
public:
  // No layer lists and an empty icon.
  TIconProject();
  ~TIconProject() override;
  TIconProject(const TIconProject&) = delete;
  TIconProject& operator=(const TIconProject&) = delete;

  // ---- The graphic ----

  // The largest image width and height.
  int Width() const override;
  int Height() const override;
  void SetWidth(int /*width*/) override {}
  void SetHeight(int /*height*/) override {}
  // True when the project holds no images.
  bool Empty() const override;
  bool Transparent() const override { return false; }
  // The image that best fits 32 x 32 (the deepest among equal sizes) stretched into Rect.
  void Draw(TCanvas& Canvas, const TRect& Rect) override;
  // ICPR; a stream without the ICPR magic is read as CUR (type word 2) or ICO and gets one
  // empty layer list per image. Errors of the stream and of the image records propagate; the
  // layer lists and images are left parallel in any case.
  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream) override;

  // From a TAdvancedIcon: a copy of its images with one empty layer list each. Else the base
  // rule.
  void Assign(const TPersistent* Source) override;
  // The clipboard's image(s), without layer lists.
  void Assign(TClipboard& Source);
  // To a TAdvancedIcon: changed layers are applied, then Dest gets a copy of the images. To a
  // TIconProject: a copy of the images and of every layer list. Else the base rule.
  void AssignTo(TPersistent* Dest) const override;

  // ---- Images and their layer lists ----

  // Frees all layer lists and all images.
  virtual void Clear();
  // Moves image and layer list From to To.
  virtual void MoveImage(int From, int To);
  // Frees layer list Index and image Index.
  virtual void DeleteImage(int Index);
  // Appends the image with a layer list made from it (one layer); returns the new image count.
  virtual int AddImage(std::unique_ptr<TSubIcon> Image);
  // Inserts the image at Index (appended at or past the end) with a new empty layer list.
  virtual void InsertImage(int Index, std::unique_ptr<TSubIcon> Image);
  // An image made from a graphic and an optional mask (threshold: the low byte of Fill) with an
  // empty layer list; returns the index of that list, or -1 when no image was made (a null
  // graphic).
  virtual int AddFromBitmap(TGraphic* Graphic, TBitmap* Mask, int Fill);
  virtual int AddFromBitmapAlt(TGraphic* Graphic, TBitmap* Mask, int Fill);
  // Moves every image of SourceIcon here, then EnsureLayerLists.
  virtual void TakeAllImages(TAdvancedIcon* SourceIcon);
  // Appends copies of the layer lists and images of another project.
  virtual void AppendProject(const TPersistent* Source);
  // In layer list Index every layer that is not active is hidden; the last active layer (or a
  // new top layer when none is active) takes the image and becomes visible and active, and
  // takes Name when it is not empty.
  virtual void SetActiveLayerImage(int Index, const TSubIcon& Image, const std::string& Name);

  void ClearLayerLists();
  // ClearLayerLists, then one empty list per image.
  void ResetLayerLists();
  // Appends empty lists until there is one per image.
  void EnsureLayerLists();
  void AddEmptyLayerList();
  // Writes every list that has layers into its image when Force is set or it has a changed
  // layer.
  void ApplyLayers(bool Force);
  // A list with more than one layer, or one layer with fade or shadow radius.
  bool HasLayerData() const;
  // Remembers the images in their current order.
  void RememberImageOrder();
  // After the images were reordered: the layer lists follow their images.
  void RestoreLayerOrder();

  int LayerListCount() const { return static_cast<int>(LayerLists.size()); }
  // nullptr for an index outside the lists.
  TIconLayersList* GetLayerList(int Index) const;

  const char* ClassName() const override { return "TIconProject"; }

  // Entry i belongs to image i.
  std::vector<std::unique_ptr<TIconLayersList>> LayerLists;
  std::unique_ptr<TAdvancedIcon> Icon;
  // Image order remembered before a reordering; the images are compared, never used.
  std::unique_ptr<std::vector<const TSubIcon*>> OrderSnapshot;

private:
  void LoadIconProject(TStream& Stream);
};

// Draws the image stretched into Rect: a 32-bit image blended over the canvas, another one by
// its mask (AND) and then its colour (XOR).
void DrawSubIconStretched(TCanvas& Canvas, const TRect& Rect, const TSubIcon& Image);

// Loads the project file and makes Icon a copy of its images.
void LoadIconProjectFile(TAdvancedIcon& Icon, const std::string& FileName);

// Registers TIconProject with the picture-format registry for the extension ICPR.
void RegisterIconProjectFormat();
