#include <QApplication>
#include <algorithm>
#include <QMenu>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QShortcutEvent>
#include <gtest/gtest.h>

#include "canvas/ImageButton.h"
#include "platform/Canvas.h"
#include "platform/Graphics.h"
#include "platform/ImageList.h"

namespace {

// A timer the test fires by hand: each Fire() is one interval passing.
class TFakeTimer : public TButtonTimer {
public:
  explicit TFakeTimer(std::vector<TFakeTimer*>* all) : all_(all) { all->push_back(this); }
  ~TFakeTimer() override { all_->erase(std::find(all_->begin(), all_->end(), this)); }
  void Start(int ms) override {
    interval = ms;
    running = true;
  }
  void SetInterval(int ms) override { interval = ms; }
  void Stop() override { running = false; }
  void Fire() {
    if (running && OnTimer) OnTimer();
  }
  int interval = 0;
  bool running = false;

private:
  std::vector<TFakeTimer*>* all_;
};

class ImageButton : public ::testing::Test {
protected:
  void SetUp() override {
    SetButtonTimerFactory([this] { return std::make_unique<TFakeTimer>(&timers); });
    parent.resize(200, 100);
    button = new TImageButton(&parent);
    button->OnClick = [this] { clicks.push_back(elapsed); };
  }
  void TearDown() override { SetButtonTimerFactory(nullptr); }

  void Press(QPoint p = QPoint(5, 5)) {
    QMouseEvent e(QEvent::MouseButtonPress, p, button->mapToGlobal(p), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier, &mouse);
    QApplication::sendEvent(button, &e);
  }
  void Release(QPoint p = QPoint(5, 5)) {
    QMouseEvent e(QEvent::MouseButtonRelease, p, button->mapToGlobal(p), Qt::LeftButton,
                  Qt::NoButton, Qt::NoModifier, &mouse);
    QApplication::sendEvent(button, &e);
  }
  // Lets ms pass on the fake clock in steps of the timer's interval.
  void Hold(int ms) {
    while (ms > 0 && !timers.empty() && timers.back()->running) {
      const int step = timers.back()->interval;
      if (step > ms) break;
      elapsed += step;
      ms -= step;
      timers.back()->Fire();
    }
    elapsed += std::max(ms, 0);
  }

  // Our own device, so that Qt makes none that outlives the application.
  QPointingDevice mouse{"test mouse", 1, QInputDevice::DeviceType::Mouse,
                        QPointingDevice::PointerType::Generic, QInputDevice::Capability::Position,
                        1, 3};
  std::vector<TFakeTimer*> timers;  // outlives the buttons and their timers
  QWidget parent;
  TImageButton* button;
  std::vector<int> clicks;
  int elapsed = 0;
};

}  // namespace

TEST_F(ImageButton, DefaultsAndStates) {
  EXPECT_EQ(button->size(), QSize(22, 23));
  EXPECT_EQ(button->DrawStyle(), static_cast<TibDrawStyle>(ibdsDropDown));
  EXPECT_EQ(button->ImageIndex(), -1);
  Press();
  EXPECT_EQ(button->State(), TImageButton::bsDown);
  EXPECT_TRUE(button->Dragging());
  Release();
  EXPECT_EQ(button->State(), TImageButton::bsUp);
  EXPECT_EQ(clicks.size(), 1u);
  Press();
  Release(QPoint(50, 50));  // released outside: no click
  EXPECT_EQ(clicks.size(), 1u);
  button->SetDown(true);  // no group: no effect
  EXPECT_FALSE(button->Down());
}

TEST_F(ImageButton, AutoRepeatClicksAt400Then100) {
  button->AutoRepeat = true;
  Press();
  Hold(650);
  Release();
  // 400, 500, 600 while held, then once on release.
  EXPECT_EQ(clicks, (std::vector<int>{400, 500, 600, 650}));
  EXPECT_TRUE(timers.empty());  // the timer is freed on release
}

TEST_F(ImageButton, DropDownByCornerOrDelay) {
  QMenu menu;
  int drops = 0;
  button->OnDropDown = [&] { ++drops; };
  button->SetDropDownMenu(&menu);
  // The lower-right corner drops at once, without a click.
  Press(QPoint(20, 21));
  EXPECT_EQ(drops, 1);
  EXPECT_FALSE(button->Dragging());
  Release(QPoint(20, 21));
  EXPECT_TRUE(clicks.empty());
  menu.hide();
  // Elsewhere: a click on release, then the drop (no delay).
  Press();
  Release();
  EXPECT_EQ(clicks.size(), 1u);
  EXPECT_EQ(drops, 2);
  menu.hide();
  // With a delay of 400: holding drops the menu, a quicker release only clicks.
  button->DropDownDelay = 400;
  Press();
  Hold(400);
  EXPECT_EQ(drops, 3);
  Release();
  EXPECT_EQ(clicks.size(), 1u);
  menu.hide();
  Press();
  Hold(200);
  Release();
  EXPECT_EQ(drops, 3);
  EXPECT_EQ(clicks.size(), 2u);
}

TEST_F(ImageButton, GroupsReleaseEachOther) {
  auto* second = new TImageButton(&parent);
  button->SetGroupIndex(1);
  second->SetGroupIndex(1);
  button->SetDown(true);
  EXPECT_EQ(button->State(), TImageButton::bsExclusive);
  second->SetDown(true);
  EXPECT_TRUE(second->Down());
  EXPECT_FALSE(button->Down());
  EXPECT_EQ(button->State(), TImageButton::bsUp);
  second->SetDown(false);  // not without AllowAllUp
  EXPECT_TRUE(second->Down());
  second->SetAllowAllUp(true);
  EXPECT_TRUE(button->AllowAllUp());
  second->SetDown(false);
  EXPECT_FALSE(second->Down());
}

TEST_F(ImageButton, DrawsItsImageAndNoOverlayWhenDisabled) {
  TImageList list(16, 16);
  TBitmap strip(32, 16, pf24bit);
  strip.Canvas()->Brush.Color = 0x0000FF;
  strip.Canvas()->FillRect(TRect{0, 0, 32, 16});
  list.AddMasked(strip, 0xFF00FF);
  button->SetImages(&list);
  button->SetImageIndex(1);
  button->SetOverlayColor(0xFF00FF00);
  parent.show();
  QImage shot = button->grab().toImage();
  EXPECT_EQ(shot.pixelColor(11, 11), QColor(0, 255, 0));  // opaque green over the image
  button->setEnabled(false);
  shot = button->grab().toImage();
  EXPECT_NE(shot.pixelColor(11, 11), QColor(0, 255, 0));
  EXPECT_EQ(button->State(), TImageButton::bsDisabled);
}

TEST_F(ImageButton, CaptionLetterClicks) {
  button->SetCaption("&Open");
  parent.show();
  QShortcutEvent key(QKeySequence("Alt+O"), 0);
  QApplication::sendEvent(button, &key);
  EXPECT_EQ(clicks.size(), 1u);
  button->setEnabled(false);
  QApplication::sendEvent(button, &key);
  EXPECT_EQ(clicks.size(), 1u);
}
