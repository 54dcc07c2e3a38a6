// The palette panel beside the canvas: the image's colours as framed cells, and for 24- and
// 32-bit images in true-colour mode 16 fixed and 20 custom colours with a colour wheel, a
// luminosity bar, an opacity bar with four swatches (32-bit images) and three channel bars.
// The panel paints itself, answers hit tests with a hint, keeps the current colour and raises
// events; the host decides what a pick means.
//
// Colour values: palette entries are TColor (0x00BBGGRR); 0x20000001 is the transparent and
// 0x20000002 the inverted colour of masked images, 0x1FFFFFFF no colour. CurrentColor and
// BaseColor carry red, green, blue and alpha from the low byte up.
#pragma once

#include <QPixmap>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Lists.h"
#include "platform/Types.h"

class TBitmap;

inline constexpr uint32_t PalTransparentColor = 0x20000001;
inline constexpr uint32_t PalInvertedColor = 0x20000002;
inline constexpr uint32_t PalNoColor = 0x1FFFFFFF;

// The 20 custom colours of true-colour mode, shared by every panel of the process (and stored by
// the configuration). All zero until a panel or the configuration sets them.
struct TPalCustomColors {
  static constexpr int Count = 20;
  std::array<uint8_t, Count * 3> Rgb{};  // R, G, B per colour
  bool AllZero() const;
  TColor Get(int index) const;
  void Set(int index, TColor color);
  void Clear() { Rgb.fill(0); }
};
TPalCustomColors& PalCustomColors();

// The default custom colours (0xRRGGBB).
extern const std::array<uint32_t, TPalCustomColors::Count> kPalDefaultCustomRgb;

// The panel's information messages ("Too many colors", ...). Without a sink they go to a message
// box; tests install their own.
using TPalMessageSink = std::function<void(const std::string& message)>;
void SetPalMessageSink(TPalMessageSink sink);

// Writes a palette file of a format ("ACT", "RC", "PAS", "PNG", "GIF", "BMP", "PAL" for RIFF).
// Installed by the palette-file writers; without one SaveToFile raises.
using TPalFileWriter = void (*)(const std::string& path, const std::string& format,
                                const TListLongint& colors);
void SetPalFileWriter(TPalFileWriter writer);

class TPalPanel : public QWidget {
public:
  explicit TPalPanel(QWidget* owner = nullptr);
  ~TPalPanel() override;

  static int MinHeight() { return 246; }

  // Binds the image (not owned) and fills the palette; repaints.
  void SetImage(TBitmap* image, const TListLongint* colors);
  // Fits the palette to the format, raises OnChange, keeps the custom colours (true-colour mode
  // with 36 entries) and repaints.
  void PaletteChanged();
  // The cell under the point: an entry index, -2 / -3 the extra cells, -1 none; sets Hint.
  int EntryAt(int x, int y);
  // The colour under the point from any area; start: the button was just pressed.
  bool PickColor(int x, int y, uint32_t& color, bool start, Qt::MouseButtons buttons);
  void SelectColor(uint32_t color);
  uint32_t GetSelectedColor() const { return GetEntryColor(SelectedIndex); }
  uint32_t GetEntryColor(int index) const;
  void SetSelectedIndex(int index);
  void SetCurrentColor(uint32_t color);
  bool IsTrueColor() const;
  void FitHeight(int top);
  // Raises "Invalid file format" for a file under 16 bytes; palette readers' errors pass.
  void LoadFromFile(const std::string& path);
  // By ext, or the file's extension when ext is empty.
  void SaveToFile(const std::string& path, const std::string& ext = std::string());
  void LoadSystemPalette();
  void LoadBuiltInPalette(const uint32_t* table, int lastIndex);
  void LoadGrayscale();
  void LoadDefaultPalette();

  // The format name SaveToFile writes for a path and an extension.
  static std::string PaletteFormatFor(const std::string& path, const std::string& ext);
  // Lays out the cells and areas for the current size and palette (painting does it too).
  void UpdateLayout();

  int SelectedIndex = -1;
  TRect InvertedCellRect{}, TransparentCellRect{};
  TRect WheelRect{}, LuminosityRect{}, AlphaBarRect{}, AlphaAreaRect{}, RedBarRect{},
      GreenBarRect{}, BlueBarRect{};
  std::function<void(TPalPanel* sender)> OnChange, OnMouseEnter, OnMouseLeave;
  // Mouse events of the panel (position in panel pixels).
  std::function<void(TPalPanel* sender, Qt::MouseButton button, Qt::MouseButtons buttons, int x,
                     int y)>
      OnMouseDown, OnMouseUp;
  std::function<void(TPalPanel* sender, Qt::MouseButtons buttons, int x, int y)> OnMouseMove;
  std::function<void(TPalPanel* sender)> OnClick, OnDblClick;
  int CellWidth = 0, CellHeight = 0;
  TListLongint CellPositions;  // Top * 65536 + Left per cell
  TListLongint Colors;
  TBitmap* Image = nullptr;
  int FixedCount = 0;
  int LoadedCount = 0;
  bool EnsureBlackWhite = false;
  bool FitToFormat = false;
  const std::vector<QPixmap>* Images = nullptr;
  int TransparentImageIndex = -1, InvertedImageIndex = -1;
  bool ShowTransparentCells = false;
  bool InvertedSelected = false;
  int CellSize = 10;
  bool TrueColorMode = false;
  uint32_t CurrentColor = 0;
  uint32_t BaseColor = 0;
  bool DraggingWheel = false;
  bool ReleasedInArea = false;
  bool ReleasedInWheel = false;
  bool DraggingLuminosity = false;
  bool ReleasedInLuminosity = false;
  bool DraggingAlpha = false;
  bool ReleasedInAlpha = false;
  bool DoubleClicked = false;
  int LastX = 0, LastY = 0;
  bool DraggingRed = false, DraggingGreen = false, DraggingBlue = false;
  bool ReleasedInRed = false, ReleasedInBlue = false, ReleasedInGreen = false;
  // The hint of the last hit test.
  std::string Hint;

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

private:
  int BitsOfImage() const;
  bool ExtraCellsShown() const;
  int ImagesHeight() const;
  void ReleaseDrags();
  QImage WheelImage(int side);

  QImage wheelCache_;
};
