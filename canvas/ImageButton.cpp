/*
 * A button widget with its own press, group, hover, repeat and drop-down logic, painted by hand.
 * Mouse events change state_, down_ and dragging_, and paintEvent draws from them. A completed
 * press ends in Click, which runs the handler, the action and possibly the menu, while
 * TimerExpired serves both the delayed drop-down and auto-repeat. Buttons under one parent with
 * the same non-zero group index keep each other in step through Broadcast and ButtonPressed. The
 * hot button, the disabled image list and the timer factory are shared by all buttons.
 */
#include "canvas/ImageButton.h"

#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <cstring>

#include "platform/Canvas.h"
#include "platform/Graphics.h"
#include "platform/ImageList.h"
#include "raster/Compose.h"
#include "raster/Primitives.h"

namespace {

class TQtButtonTimer : public TButtonTimer {
public:
  TQtButtonTimer() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (OnTimer) OnTimer();
    });
  }
  void Start(int ms) override { timer_.start(ms); }
  void SetInterval(int ms) override { timer_.setInterval(ms); }
  void Stop() override { timer_.stop(); }

private:
  QTimer timer_;
};

TButtonTimerFactory timerFactory;
TImageList* disabledImages = nullptr;
TImageButton* hotButton = nullptr;

// A TColor holds red in its low byte, so 0x0000FF is pure red; ColorToRGB first turns system
// colours into plain values.
QColor ToQColor(TColor c) {
  c = ColorToRGB(c);
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>(c >> 8 & 0xFF),
                static_cast<int>(c >> 16 & 0xFF));
}

// The bottom and right lines are drawn last and so own the corners they share with the top and
// left lines.
void DrawEdge(QPainter& p, const QRect& r, bool sunken) {
  const QColor light = ToQColor(clBtnHighlight), dark = ToQColor(clBtnShadow);
  p.setPen(sunken ? dark : light);
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topLeft(), r.bottomLeft());
  p.setPen(sunken ? light : dark);
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
}

}  // namespace

void SetButtonTimerFactory(TButtonTimerFactory factory) { timerFactory = std::move(factory); }

// 32-bit pixels keep their alpha, and the other formats come out opaque. An empty bitmap gives a
// null image.
QImage BitmapToQImage(const TBitmap& bitmap) {
  const int w = bitmap.Width(), h = bitmap.Height();
  if (w <= 0 || h <= 0) return QImage();
  QImage image(w, h, bitmap.PixelFormat() == pf32bit ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    auto* out = reinterpret_cast<uint32_t*>(image.scanLine(y));
    if (bitmap.PixelFormat() == pf32bit) {
      std::memcpy(out, bitmap.ScanLine(y), static_cast<size_t>(w) * 4);
    } else if (bitmap.PixelFormat() == pf24bit) {
      const uint8_t* in = bitmap.ScanLine(y);  // B, G, R
      for (int x = 0; x < w; ++x, in += 3)
        out[x] = 0xFF000000u | uint32_t{in[2]} << 16 | uint32_t{in[1]} << 8 | in[0];
    } else {
      for (int x = 0; x < w; ++x) {
        // PixelColor has red lowest and QImage has blue lowest, so the outer bytes swap: 0x112233
        // becomes 0xFF332211.
        const TColor c = bitmap.PixelColor(x, y);
        out[x] = 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
      }
    }
  }
  return image;
}

TImageButton::TImageButton(QWidget* parent) : QWidget(parent) {
  resize(22, 23);
  setAttribute(Qt::WA_Hover);
  // Without tracking, moves with no button held would not reach mouseMoveEvent, which uses them to
  // notice the pointer.
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
}

TImageButton::~TImageButton() {
  StopTimer();
  // MouseEntered of another button writes through hotButton, so it must not outlive this one.
  if (hotButton == this) hotButton = nullptr;
}

void TImageButton::SetDisabledImageList(TImageList* list) { disabledImages = list; }
TImageButton* TImageButton::HotImageButton() { return hotButton; }

void TImageButton::SetImages(TImageList* images) {
  if (images_ == images) return;
  images_ = images;
  update();
}

void TImageButton::SetImageIndex(int index) {
  if (imageIndex_ == index) return;
  imageIndex_ = index;
  update();
}

void TImageButton::SetDrawStyle(TibDrawStyle style) {
  if (drawStyle_ == style) return;
  drawStyle_ = style;
  update();
}

void TImageButton::SetColor(TColor color) {
  if (color_ == color) return;
  color_ = color;
  update();
}

void TImageButton::SetDropDownMenu(QMenu* menu) {
  dropDownMenu_ = menu;
  // The corner click in mousePressEvent works only without AutoRepeat. Taking the menu away later
  // does not turn repeating back on.
  if (menu) AutoRepeat = false;
}

void TImageButton::SetFlat(bool flat) {
  if (flat_ == flat) return;
  flat_ = flat;
  update();
}

void TImageButton::SetTransparent(bool transparent) {
  if (transparent_ == transparent) return;
  transparent_ = transparent;
  // An opaque button promises Qt to fill its whole area, so paintEvent must cover every pixel when
  // transparent_ is false.
  setAttribute(Qt::WA_OpaquePaintEvent, !transparent);
  update();
}

void TImageButton::SetOverlayColor(uint32_t argb) {
  if (overlayColor_ == argb) return;
  overlayColor_ = argb;
  // The overlay only tints the image, so without a list there is nothing to repaint.
  if (images_) update();
}

void TImageButton::SetCaption(const std::string& caption) {
  caption_ = caption;
  // The old shortcut is released before the new one is grabbed. "&Open" gives Alt+O, which arrives
  // in event(); a caption without a mnemonic leaves the id at 0.
  if (shortcutId_) releaseShortcut(shortcutId_);
  shortcutId_ = 0;
  const QKeySequence key = QKeySequence::mnemonic(QString::fromStdString(caption));
  if (!key.isEmpty()) shortcutId_ = grabShortcut(key);
}

void TImageButton::SetAction(QAction* action, TImageList* images, int imageIndex) {
  action_ = action;
  SetImages(images);
  SetImageIndex(imageIndex);
  if (!action) return;
  auto sync = [this] {
    if (!action_) return;
    setEnabled(action_->isEnabled());
    setVisible(action_->isVisible());
    setToolTip(action_->toolTip());
    setStatusTip(action_->statusTip());
    if (groupIndex_ != 0 && action_->isCheckable()) SetDown(action_->isChecked());
  };
  connect(action, &QAction::changed, this, sync);
  // The signal reports later changes only, so the present state of the action is copied once here.
  sync();
}

void TImageButton::SetGroupIndex(int index) {
  if (groupIndex_ == index) return;
  groupIndex_ = index;
  // If this button is down, the buttons of the group it joins rise; they also take over its
  // allowAllUp_.
  Broadcast();
}

void TImageButton::SetAllowAllUp(bool allow) {
  if (allowAllUp_ == allow) return;
  allowAllUp_ = allow;
  Broadcast();
}

// Only a grouped button can stay down. When the group does not allow all up, a down button refuses
// to rise here; it rises through ButtonPressed when another one goes down.
void TImageButton::SetDown(bool down) {
  if (groupIndex_ == 0) down = false;
  if (down == down_) return;
  if (down_ && !allowAllUp_) return;
  down_ = down;
  if (down) {
    if (state_ == bsUp) update();
    state_ = bsExclusive;
  } else {
    state_ = bsUp;
    update();
  }
  if (down) Broadcast();
}

void TImageButton::Broadcast() {
  if (groupIndex_ == 0 || !parentWidget()) return;
  for (QObject* o : parentWidget()->children())
    if (auto* b = dynamic_cast<TImageButton*>(o); b && b != this) b->ButtonPressed(this);
}

// With A down and B just pressed, B broadcasts and A rises here. The flags are set directly
// because SetDown would refuse when all up is not allowed.
void TImageButton::ButtonPressed(TImageButton* sender) {
  if (sender->groupIndex_ != groupIndex_) return;
  if (sender->down_ && down_) {
    down_ = false;
    state_ = bsUp;
    update();
  }
  // Copied even when nothing rises, so that the whole group follows one rule.
  allowAllUp_ = sender->allowAllUp_;
}

bool TImageButton::DropsDown() const { return OnDropDown || dropDownMenu_; }

bool TImageButton::Inside(const QPoint& p) const {
  return p.x() >= 0 && p.x() < width() && p.y() >= 0 && p.y() <= height();
}

void TImageButton::StopTimer() {
  if (timer_) timer_->Stop();
  timer_.reset();
}

// Starts the press, and the timer if one is needed: DropDownDelay for a drop-down, otherwise 400
// ms before the first repeat.
void TImageButton::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  if (event->button() != Qt::LeftButton || !isEnabled()) return;
  if (!down_) {
    state_ = bsDown;
    update();
  }
  dragging_ = true;
  if ((!dropDownMenu_ && AutoRepeat) || (DropsDown() && DropDownDelay != 0)) {
    timer_ = timerFactory ? timerFactory() : std::make_unique<TQtButtonTimer>();
    timer_->OnTimer = [this] { TimerExpired(); };
    timer_->Start(DropsDown() ? DropDownDelay : 400);
  }
  const QPoint p = event->position().toPoint();
  // The lower right corner opens the menu without waiting. On a 22 x 23 button x + y must reach
  // 35, so (17, 18) counts and (10, 10) does not.
  if (!AutoRepeat && DropsDown() && rect().contains(p) &&
      p.x() + p.y() >= width() + height() - 10) {
    TimerExpired();
    StopTimer();
  }
}

void TImageButton::TimerExpired() {
  if (DropsDown()) {
    // The corner click can arrive here with no timer made, when DropDownDelay is 0.
    if (timer_) timer_->Stop();
    if (dragging_) {
      // Ending the drag before the menu opens keeps the later mouse release from also calling
      // Click.
      dragging_ = false;
      if (groupIndex_ != 0) {
        SetDown(!down_);
      } else {
        state_ = bsUp;
        mouseInControl_ = false;
        update();
      }
      if (down_) update();
      UpdateTracking();
    }
    DoDropDown();
    return;
  }
  if (!timer_) return;
  // After the first wait of 400 ms the repeats follow every 100 ms.
  timer_->SetInterval(100);
  if (dragging_) {
    try {
      Click();
    } catch (...) {
      // A failing handler ends the repeat, otherwise it would be called again at the next tick.
      StopTimer();
      throw;
    }
  }
}

void TImageButton::DoDropDown() {
  if (OnDropDown) OnDropDown();
  // Tested after OnDropDown, so the handler can still set or remove the menu.
  if (!dropDownMenu_) return;
  dropDownMenu_->popup(mapToGlobal(QPoint(-1, height())));
}

void TImageButton::mouseMoveEvent(QMouseEvent* event) {
  QWidget::mouseMoveEvent(event);
  if (dragging_) {
    // While the button is held, leaving it shows it raised and coming back shows it pressed; one
    // that is already down keeps its look.
    const TButtonState next =
        down_ ? bsExclusive : Inside(event->position().toPoint()) ? bsDown : bsUp;
    if (next != state_) {
      state_ = next;
      update();
    }
  } else if (!mouseInControl_) {
    UpdateTracking();
  }
}

void TImageButton::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  if (dragging_) {
    // Cleared before any handler runs, since MouseLeft ignores the pointer while dragging_ is set.
    dragging_ = false;
    const bool inside = Inside(event->position().toPoint());
    if (groupIndex_ == 0) {
      state_ = bsUp;
      mouseInControl_ = false;
      if (inside) update();
    } else if (inside) {
      // In a group that must keep one button down, SetDown leaves a down button as it is, yet
      // Click still follows.
      SetDown(!down_);
      if (down_) update();
    } else {
      if (down_) state_ = bsExclusive;
      update();
    }
    if (inside) Click();
    UpdateTracking();
  }
  StopTimer();
}

// Reached from the mouse release, the repeat timer and the shortcut. With a delay of 0 the menu
// opens here, after the handler and the action.
void TImageButton::Click() {
  if (OnClick) OnClick();
  if (action_) action_->trigger();
  if (DropsDown() && DropDownDelay == 0) DoDropDown();
}

void TImageButton::mouseDoubleClickEvent(QMouseEvent* event) {
  QWidget::mouseDoubleClickEvent(event);
  if (down_ && OnDblClick) OnDblClick();
}

void TImageButton::UpdateTracking() {
  if (!isEnabled()) return;
  // Asks for the real pointer position, because mouseInControl_ may have been reset or held back
  // during a press.
  const bool over = rect().contains(mapFromGlobal(QCursor::pos()));
  if (over != mouseInControl_) {
    if (over) MouseEntered();
    else MouseLeft();
  }
}

void TImageButton::MouseEntered() {
  if (!mouseInControl_ && isEnabled() && !QWidget::mouseGrabber()) {
    mouseInControl_ = true;
    if (flat_) update();
    // At most one button is hot: the previous one loses its highlight even if its own leave event
    // has not come.
    if (hotButton && hotButton != this) {
      hotButton->mouseInControl_ = false;
      hotButton->update();
    }
    hotButton = this;
  }
  if (OnMouseEnter) OnMouseEnter();
}

void TImageButton::MouseLeft() {
  // During a drag the flag stays set; UpdateTracking catches up after the release.
  if (mouseInControl_ && isEnabled() && !dragging_) {
    mouseInControl_ = false;
    if (flat_) update();
  }
  if (OnMouseLeave) OnMouseLeave();
}

void TImageButton::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  MouseEntered();
}

void TImageButton::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  MouseLeft();
}

void TImageButton::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) update();
}

bool TImageButton::event(QEvent* event) {
  if (event->type() == QEvent::Shortcut) {
    if (isEnabled() && isVisible() && parentWidget() && parentWidget()->isVisible()) Click();
    // The shortcut counts as handled even when the button is disabled or hidden.
    return true;
  }
  return QWidget::event(event);
}

void TImageButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!isEnabled()) {
    // The disabled state is taken over only when painting, which also drops a press in progress;
    // once enabled again, the state is rebuilt from down_.
    state_ = bsDisabled;
    dragging_ = false;
  } else if (state_ == bsDisabled) {
    state_ = down_ ? bsExclusive : bsUp;
  }
  const bool pressed = state_ == bsDown || state_ == bsExclusive;
  QRect r = rect().adjusted(0, 0, -1, -1);
  bool edge = false;
  if (flat_) {
    if (pressed || (mouseInControl_ && state_ != bsDisabled)) {
      if (!transparent_) p.fillRect(rect(), ToQColor(clBtnFace));
      DrawEdge(p, r, pressed);
      edge = true;
    } else if (!transparent_) {
      p.fillRect(rect(), ToQColor(color_));
    }
    r.adjust(1, 1, -1, -1);
  } else {
    p.fillRect(rect(), ToQColor(clBtnFace));
    DrawEdge(p, r, pressed);
    r.adjust(1, 1, -1, -1);
  }
  // A button that stays down gets a checkered face; a flat one loses it while the pointer is over
  // it.
  if (state_ == bsExclusive && (!flat_ || !mouseInControl_)) {
    QBrush checker(ToQColor(clBtnHighlight), Qt::Dense4Pattern);
    p.fillRect(r, ToQColor(clBtnFace));
    p.fillRect(r, checker);
  }
  if (drawStyle_ & ibdsColored) p.fillRect(rect().adjusted(2, 2, -2, -2), ToQColor(color_));

  if (images_ && imageIndex_ >= 0 && imageIndex_ < images_->Count()) {
    const int iw = images_->Width(), ih = images_->Height();
    // Centred, and moved one pixel right and down when pressed: a 16-pixel image on a 22-pixel
    // button starts at 3, or at 4.
    const int x = (width() - iw) / 2 + (pressed ? 1 : 0);
    const int y = (height() - ih) / 2 + (pressed ? 1 : 0);
    const TBitmap* image = images_->Image(imageIndex_);
    // The grey list belongs to the toolbar's list: other lists of the same width fade instead.
    if (state_ == bsDisabled && disabledImages && disabledImages->Width() == iw &&
        disabledImages->Count() == images_->Count() && disabledImages->Image(imageIndex_)) {
      p.drawImage(x, y, BitmapToQImage(*disabledImages->Image(imageIndex_)));
    } else if (state_ != bsDisabled && overlayColor_ != 0) {
      // The image is first laid on the button face and the overlay then covers both, so the
      // background inside the image box is tinted too.
      TBitmap flat(iw, ih, pf24bit);
      flat.Canvas()->Brush.Color = ColorToRGB(clBtnFace);
      flat.Canvas()->FillRect(TRect{0, 0, iw, ih});
      bmpAlphaDraw(*image, flat);
      bmpFillAlpha(overlayColor_, flat);
      p.drawImage(x, y, BitmapToQImage(flat));
    } else {
      if (state_ == bsDisabled) p.setOpacity(0.4);
      p.drawImage(x, y, BitmapToQImage(*image));
      p.setOpacity(1.0);
    }
    // An image as large as the button has just covered the edge, so it is drawn again.
    if (edge && (iw >= width() || ih >= height())) DrawEdge(p, rect().adjusted(0, 0, -1, -1), pressed);
  }
  if ((drawStyle_ & ibdsPalEntry) && !mouseInControl_) {
    const QRect f = rect().adjusted(0, 0, -1, -1);
    DrawEdge(p, f, true);
    p.setPen(ToQColor(cl3DDkShadow));
    p.drawLine(f.topLeft(), f.topRight());
    p.drawLine(f.topLeft(), f.bottomLeft());
  }
  if (isEnabled() && ((drawStyle_ & ibdsAlwaysDropDown) ||
                      ((drawStyle_ & ibdsDropDown) && dropDownMenu_))) {
    // The mark is drawn on fuchsia, which is then made transparent so that only the mark lands on
    // the button. Fuchsia has equal red and blue, so the test holds in either byte order.
    TBitmap mark(width(), height(), pf24bit);
    mark.Canvas()->Brush.Color = clFuchsia;
    mark.Canvas()->FillRect(TRect{0, 0, width(), height()});
    DrawCornerMark(*mark.Canvas(), width(), height());
    QImage m = BitmapToQImage(mark).convertToFormat(QImage::Format_ARGB32);
    for (int yy = 0; yy < m.height(); ++yy) {
      auto* row = reinterpret_cast<uint32_t*>(m.scanLine(yy));
      for (int xx = 0; xx < m.width(); ++xx)
        if ((row[xx] & 0xFFFFFF) == 0xFF00FF) row[xx] = 0;
    }
    p.drawImage(0, 0, m);
  }
}
