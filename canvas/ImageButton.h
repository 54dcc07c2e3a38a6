// The image-list push button of the toolbars and dialogs: draws one image of an image list,
// can belong to a radio group, stay down, repeat its click while held, drop a menu down after
// a delay or from its lower-right corner, and show a colour swatch, a palette-cell frame or a
// translucent colour over its image.
#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Colors.h"

class QAction;
class QMenu;
class TBitmap;
class TImageList;

enum TibDrawStyles : unsigned {
  ibdsColored = 1,
  ibdsPalEntry = 2,
  ibdsDropDown = 4,
  ibdsAlwaysDropDown = 8,
};
using TibDrawStyle = unsigned;

// The repeat and drop-down timer; tests install their own clock.
class TButtonTimer {
public:
  virtual ~TButtonTimer() = default;
  virtual void Start(int intervalMs) = 0;
  virtual void SetInterval(int intervalMs) = 0;
  virtual void Stop() = 0;
  std::function<void()> OnTimer;
};
using TButtonTimerFactory = std::function<std::unique_ptr<TButtonTimer>()>;
// nullptr restores the platform timer.
void SetButtonTimerFactory(TButtonTimerFactory factory);

// A 24- or 32-bit bitmap (others through their colours) as a Qt image.
QImage BitmapToQImage(const TBitmap& bitmap);

class TImageButton : public QWidget {
public:
  enum TButtonState { bsUp, bsDisabled, bsDown, bsExclusive };

  explicit TImageButton(QWidget* parent = nullptr);
  ~TImageButton() override;

  TImageList* Images() const { return images_; }
  void SetImages(TImageList* images);
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int index);
  TibDrawStyle DrawStyle() const { return drawStyle_; }
  void SetDrawStyle(TibDrawStyle style);
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  bool AutoRepeat = false;
  QMenu* DropDownMenu() const { return dropDownMenu_; }
  void SetDropDownMenu(QMenu* menu);
  int DropDownDelay = 0;
  int GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(int index);
  bool Down() const { return down_; }
  void SetDown(bool down);
  bool AllowAllUp() const { return allowAllUp_; }
  void SetAllowAllUp(bool allow);
  bool Flat() const { return flat_; }
  void SetFlat(bool flat);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool transparent);
  // Not drawn: its "&" letter (Alt+letter) clicks the button.
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  // ARGB laid over the image by its alpha; 0 = none.
  void SetOverlayColor(uint32_t argb);
  uint32_t OverlayColor() const { return overlayColor_; }
  // Binds the button to an action: its click triggers it and it follows its enabled state.
  void SetAction(QAction* action, TImageList* images, int imageIndex);

  std::function<void()> OnClick, OnDblClick, OnDropDown, OnMouseEnter, OnMouseLeave;

  TButtonState State() const { return state_; }
  bool MouseInControl() const { return mouseInControl_; }
  bool Dragging() const { return dragging_; }

  // Runs the click (event and action), then drops down when the button drops after a click.
  void Click();
  // The timer step (exposed for the timer and tests).
  void TimerExpired();

  // The grey images of the toolbar, used for disabled buttons that show the toolbar's images.
  static void SetDisabledImageList(TImageList* list);
  static TImageButton* HotImageButton();

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

private:
  bool DropsDown() const;
  void DoDropDown();
  void StopTimer();
  void MouseEntered();
  void MouseLeft();
  void UpdateTracking();
  void ButtonPressed(TImageButton* sender);
  void Broadcast();
  bool Inside(const QPoint& p) const;

  TImageList* images_ = nullptr;
  int imageIndex_ = -1;
  TibDrawStyle drawStyle_ = ibdsDropDown;
  TColor color_ = clBtnFace;
  QMenu* dropDownMenu_ = nullptr;
  int groupIndex_ = 0;
  bool down_ = false;
  bool allowAllUp_ = false;
  bool flat_ = false;
  bool transparent_ = true;
  uint32_t overlayColor_ = 0;
  QAction* action_ = nullptr;
  std::string caption_;
  int shortcutId_ = 0;

  TButtonState state_ = bsUp;
  bool mouseInControl_ = false;
  bool dragging_ = false;
  std::unique_ptr<TButtonTimer> timer_;
};
