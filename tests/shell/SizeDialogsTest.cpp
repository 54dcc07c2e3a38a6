/*
 * Runs the new image, canvas and grid size dialogs without a user. Each Ask function opens its
 * dialog, the fixture passes it to the current `answer`, and that callback checks the controls,
 * changes them and clicks a button; the Ask function then reports through its reference arguments.
 * A question raised while a size dialog is open goes to `confirm` instead. Warn256, SizeAnswer and
 * the config file outlive a single dialog, so the order of calls within a test matters.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <gtest/gtest.h>

#include "canvas/ImageButton.h"
#include "platform/IniFiles.h"
#include "shell/DialogControls.h"
#include "shell/confirm.h"
#include "shell/ucanvassize.h"
#include "shell/ucustomsize.h"
#include "shell/unewimagesize.h"
#include "tests/shell/ShellTestSupport.h"

namespace {

class SizeDialogs : public ShellFixture {
protected:
  void SetUp() override {
    ShellFixture::SetUp();
    Warn256 = true;
    SizeAnswer.Clear();
    // Every size dialog answers through `answer`; the 256-pixel question through `confirm`.
    OnDialog = [this](QDialog& d) {
      // The confirm box has to be picked out first. It is a QDialog too, and passing it to
      // `answer` would make the reference casts there throw std::bad_cast.
      if (auto* c = dynamic_cast<TfmConfirm*>(&d)) {
        questions.push_back(c->lb->text().toStdString());
        // isHidden asks about the check box itself, whereas isVisible would also require its
        // dialog to be on screen.
        questionBoxShown.push_back(!c->cbFuture->isHidden());
        return confirm ? confirm(*c) : static_cast<int>(QDialog::Accepted);
      }
      titles.push_back(d.windowTitle().toStdString());
      return answer(d);
    };
  }
  // Both globals are restored after the test as well, so a silenced question or an answer for all
  // can't reach tests outside this fixture.
  void TearDown() override {
    Warn256 = true;
    SizeAnswer.Clear();
    ShellFixture::TearDown();
  }
  // Clicks the button and reads the dialog's result. A click that leaves the dialog open reads as
  // Rejected, since that is the result a QDialog starts with.
  static int Ok(QDialog& d, QPushButton* button) {
    button->click();
    return d.result();
  }
  // Sends a press and a release at a point inside the button. The release lists no button as still
  // held, as Qt expects once the left one is up. sendEvent delivers directly, so the click has
  // taken effect on return.
  void Click(TImageButton* button) {
    const QPoint p(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, p, button->mapToGlobal(p), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier, &mouse);
    QApplication::sendEvent(button, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, p, button->mapToGlobal(p), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier, &mouse);
    QApplication::sendEvent(button, &release);
  }

  QPointingDevice mouse{"test mouse", 1, QInputDevice::DeviceType::Mouse,
                        QPointingDevice::PointerType::Generic, QInputDevice::Capability::Position,
                        1, 3};
  // Zero is QDialog::Rejected, so a dialog for which a test set no answer is cancelled.
  std::function<int(QDialog&)> answer = [](QDialog&) { return 0; };
  std::function<int(TfmConfirm&)> confirm;
  std::vector<std::string> titles, questions;
  std::vector<bool> questionBoxShown;
};

// Compared with the whole label text, so the wording must match letter for letter.
const char* const Above256 =
    "Windows does not support icon formats greater then 256x256. Continue?";

// Four dialogs run in sequence on one config file. The first finds a fresh folder and shows the
// defaults; the later ones open on what the last OK stored.
TEST_F(SizeDialogs, NewImageSizeOpensOnTheStoredChoice) {
  answer = [](QDialog& d) {
    auto& s = dynamic_cast<TfmNewImageSize&>(d);
    EXPECT_EQ(s.lbsourcesize->text().toStdString(), "300x200");
    EXPECT_EQ(s.rgSize->ItemIndex(), 2);  // 24 x 24
    EXPECT_TRUE(s.cbSquare->isChecked());
    EXPECT_EQ(s.edWidth->value(), 24);
    EXPECT_EQ(s.edHeight->value(), 24);
    EXPECT_FALSE(s.edWidth->isEnabled());
    EXPECT_TRUE(s.cbProportions->isChecked());
    EXPECT_TRUE(s.cbProportions->isEnabled());
    EXPECT_EQ(s.cbResample->currentText().toStdString(), "Auto");
    return Ok(d, s.btOk);
  };
  // The starting filter and proportions differ from the expected results, so a value the dialog
  // failed to write back would show.
  int w = 300, h = 200, filter = -1;
  bool proportions = false;
  // An empty title selects the default one, "Add Image".
  ASSERT_TRUE(AskNewImageSize("", w, h, proportions, SizeAnswer, filter));
  EXPECT_EQ(titles, std::vector<std::string>{"Add Image"});
  EXPECT_EQ(w, 24);
  EXPECT_EQ(h, 24);
  EXPECT_TRUE(proportions);
  EXPECT_EQ(filter, 5);  // Auto, smaller: Lanczos3
  EXPECT_FALSE(SizeAnswer.ApplyToAll);

  // Custom puts the source size in the edits; the choice is stored on OK.
  answer = [](QDialog& d) {
    auto& s = dynamic_cast<TfmNewImageSize&>(d);
    s.rgSize->Item(8)->click();
    EXPECT_FALSE(s.cbSquare->isChecked());
    EXPECT_EQ(s.edWidth->value(), 100);
    EXPECT_EQ(s.edHeight->value(), 80);
    EXPECT_TRUE(s.edHeight->isEnabled());
    s.edWidth->setValue(120);
    EXPECT_EQ(s.edHeight->value(), 80);  // not square: the edits are apart
    // Ticking the square box copies the width, 120, to the height and locks the height, which then
    // follows the width to 130.
    s.cbSquare->click();
    EXPECT_EQ(s.edHeight->value(), 120);
    EXPECT_FALSE(s.edHeight->isEnabled());
    s.edWidth->setValue(130);
    EXPECT_EQ(s.edHeight->value(), 130);
    s.rgSize->Item(8)->click();  // the chosen item again: nothing is reset
    EXPECT_EQ(s.edWidth->value(), 130);
    s.cbProportions->setChecked(false);
    s.cbResample->setCurrentIndex(7);
    return Ok(d, s.btOk);
  };
  w = 100, h = 80;
  ASSERT_TRUE(AskNewImageSize("Open and Resize Image", w, h, proportions, SizeAnswer, filter));
  EXPECT_EQ(titles.back(), "Open and Resize Image");
  EXPECT_EQ(w, 130);
  EXPECT_EQ(h, 130);
  EXPECT_FALSE(proportions);
  EXPECT_EQ(filter, 7);
  // Reads the file through a separate object, which shows that OK has already written the choice.
  TIniFile ini(GetConfigPath());
  EXPECT_EQ(ini.ReadInteger("NewImageResize", "Size", -1), 8);
  EXPECT_TRUE(ini.ReadBool("NewImageResize", "Square", false));
  EXPECT_EQ(ini.ReadInteger("NewImageResize", "Width", 0), 130);
  EXPECT_FALSE(ini.ReadBool("NewImageResize", "Proportions", true));
  EXPECT_EQ(ini.ReadInteger("NewImageResize", "ResampleFilter", 0), 7);

  // Next time Custom opens on the new source's size, not square; As source disables the rest.
  answer = [](QDialog& d) {
    auto& s = dynamic_cast<TfmNewImageSize&>(d);
    EXPECT_EQ(s.rgSize->ItemIndex(), 8);
    EXPECT_FALSE(s.cbSquare->isChecked());
    EXPECT_EQ(s.edWidth->value(), 64);
    EXPECT_EQ(s.edHeight->value(), 40);
    EXPECT_FALSE(s.cbProportions->isChecked());
    EXPECT_EQ(s.cbResample->currentIndex(), 7);
    s.rgSize->Item(0)->click();
    EXPECT_FALSE(s.edWidth->isEnabled());
    EXPECT_FALSE(s.cbSquare->isEnabled());
    EXPECT_FALSE(s.cbProportions->isEnabled());
    EXPECT_FALSE(s.cbResample->isEnabled());
    s.rgSize->Item(6)->click();  // 128 x 128
    return Ok(d, s.btOk);
  };
  w = 64, h = 40;
  ASSERT_TRUE(AskNewImageSize("", w, h, proportions, SizeAnswer, filter));
  EXPECT_EQ(w, 128);
  EXPECT_EQ(h, 128);
  // Going through As source only disabled the filter box; its selection, 7, is still in force once
  // a fixed size is picked.
  EXPECT_EQ(filter, 7);

  // Cancel: false, the caller's values kept.
  answer = [](QDialog& d) { return Ok(d, dynamic_cast<TfmNewImageSize&>(d).btCancel); };
  w = 400, h = 300;
  EXPECT_FALSE(AskNewImageSize("", w, h, proportions, SizeAnswer, filter));
  EXPECT_EQ(w, 400);
  EXPECT_EQ(h, 300);
}

// The first file of a batch opens the dialog and presses All; the next two calls must take their
// result from SizeAnswer without a dialog.
TEST_F(SizeDialogs, AllAnswersTheWholeBatch) {
  const struct {
    int preset;  // 0 As source
    int w[3], h[3];
    int filter;
  } batches[] = {
      {0, {300, 5000, 400}, {300, 4000, 100}, 5},
      {4, {48, 48, 48}, {48, 48, 48}, 5},
  };
  for (const auto& b : batches) {
    // The first batch leaves ApplyToAll set. Without this reset the second would reuse that answer
    // and open no dialog.
    SizeAnswer.Clear();
    titles.clear();
    answer = [&b](QDialog& d) {
      auto& s = dynamic_cast<TfmNewImageSize&>(d);
      s.rgSize->Item(b.preset)->click();
      return Ok(d, s.btAll);
    };
    const int sources[3][2] = {{300, 300}, {6000, 4000}, {400, 100}};
    for (int i = 0; i < 3; ++i) {
      int w = sources[i][0], h = sources[i][1], filter = -1;
      bool proportions = false;
      ASSERT_TRUE(AskNewImageSize("", w, h, proportions, SizeAnswer, filter));
      EXPECT_EQ(w, b.w[i]) << b.preset << " " << i;
      EXPECT_EQ(h, b.h[i]) << b.preset << " " << i;
      EXPECT_TRUE(proportions);
      EXPECT_EQ(filter, b.filter);
    }
    EXPECT_EQ(titles.size(), 1u);  // one dialog for three files
    EXPECT_TRUE(SizeAnswer.ApplyToAll);
    // A stored width of 0 stands for As source, so later files are sized from their own dimensions
    // rather than the first file's.
    EXPECT_EQ(SizeAnswer.Width, b.preset == 0 ? 0 : 48);
  }
}

TEST_F(SizeDialogs, AsSourceIsLimitedTo5000) {
  answer = [](QDialog& d) {
    auto& s = dynamic_cast<TfmNewImageSize&>(d);
    s.rgSize->Item(0)->click();
    return Ok(d, s.btOk);
  };
  int w = 6000, h = 4000, filter = -1;
  bool proportions = false;
  ASSERT_TRUE(AskNewImageSize("", w, h, proportions, SizeAnswer, filter));
  // Each side is limited separately: the width drops to 5000 while the height stays 4000, so the
  // ratio is not kept.
  EXPECT_EQ(w, 5000);
  EXPECT_EQ(h, 4000);
  EXPECT_TRUE(questions.empty());  // only Custom sizes are questioned
}

TEST_F(SizeDialogs, SizesAbove256AreQuestionedUntilTheUserStops) {
  // Custom 300 x 300: the question; Cancel keeps the dialog open, and a refused "All" does not
  // make the later OK an answer for all.
  int refusedResult = -1;
  // One dialog is answered twice: All is pressed and the question refused, then OK is pressed and
  // the question accepted. `confirm` is swapped in between, while the dialog is still open.
  answer = [&](QDialog& d) {
    auto& s = dynamic_cast<TfmNewImageSize&>(d);
    s.rgSize->Item(8)->click();
    EXPECT_EQ(s.edWidth->value(), 300);
    confirm = [](TfmConfirm& c) { return Ok(c, c.btCancel); };
    s.btAll->click();
    // Has to be read before OK is pressed, because OK replaces the result.
    refusedResult = s.result();
    EXPECT_FALSE(s.AllPressed);
    confirm = [](TfmConfirm& c) {
      // Ticking this box and accepting is what clears Warn256.
      c.cbFuture->setChecked(true);
      return Ok(c, c.btOk);
    };
    return Ok(d, s.btOk);
  };
  int w = 300, h = 300, filter = -1;
  bool proportions = false;
  ASSERT_TRUE(AskNewImageSize("Open and Resize Image", w, h, proportions, SizeAnswer, filter));
  EXPECT_EQ(refusedResult, QDialog::Rejected);
  EXPECT_EQ(w, 300);
  EXPECT_FALSE(SizeAnswer.ApplyToAll);
  // One question came from All and one from OK, so a refusal does not silence the next.
  EXPECT_EQ(questions, (std::vector<std::string>{Above256, Above256}));
  EXPECT_EQ(questionBoxShown, (std::vector<bool>{true, true}));
  EXPECT_FALSE(Warn256);

  // Not asked again, also not by the canvas size dialog.
  answer = [](QDialog& d) { return Ok(d, dynamic_cast<TfmNewImageSize&>(d).btOk); };
  // w and h are still 300 and Custom is the stored choice, so this size would be questioned if
  // Warn256 were still set.
  ASSERT_TRUE(AskNewImageSize("", w, h, proportions, SizeAnswer, filter));
  answer = [](QDialog& d) {
    auto& c = dynamic_cast<TfmCanvasSize&>(d);
    c.edWidth->setValue(400);
    return Ok(d, c.btOk);
  };
  int cw = 32, ch = 32;
  char ha = 'L', va = 'T';
  ASSERT_TRUE(AskCanvasSize(cw, ch, ha, va));
  EXPECT_EQ(cw, 400);
  // A width of 400 is over the limit too, yet the count stays at two because both dialogs obey the
  // same flag.
  EXPECT_EQ(questions.size(), 2u);
}

// The anchor travels as two letters, horizontal L, C or R and vertical T, C or B. Exactly one of
// the nine buttons is down, and it is the white one.
TEST_F(SizeDialogs, CanvasSizeAnchors) {
  answer = [this](QDialog& d) {
    auto& c = dynamic_cast<TfmCanvasSize&>(d);
    EXPECT_EQ(c.windowTitle().toStdString(), "Canvas Size");
    EXPECT_EQ(c.lbWidth0->text().toStdString(), "40");
    EXPECT_EQ(c.lbHeight0->text().toStdString(), "30");
    EXPECT_EQ(c.edWidth->value(), 40);
    EXPECT_EQ(c.edHeight->value(), 30);
    for (auto* b : c.Anchors) {
      const bool lt = b->objectName() == "btLT";
      EXPECT_EQ(b->Down(), lt) << b->objectName().toStdString();
      EXPECT_EQ(b->Color(), lt ? clWhite : clBtnFace) << b->objectName().toStdString();
    }
    // The click must release btLT as well as press btCC, which the loop below checks on all the
    // buttons.
    Click(c.Anchors[4]);  // btCC
    for (auto* b : c.Anchors) {
      const bool cc = b->objectName() == "btCC";
      EXPECT_EQ(b->Down(), cc);
      EXPECT_EQ(b->Color(), cc ? clWhite : clBtnFace);
    }
    c.edWidth->setValue(64);
    c.edHeight->setValue(0);  // at least 1
    return Ok(d, c.btOk);
  };
  int w = 40, h = 30;
  char ha = 'L', va = 'T';
  ASSERT_TRUE(AskCanvasSize(w, h, ha, va));
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(ha, 'C');
  EXPECT_EQ(va, 'C');
  EXPECT_TRUE(questions.empty());

  // Each anchor pair opens on its button and comes back; Cancel changes nothing.
  const char* const names[9] = {"btLT", "btCT", "btRT", "btLC", "btCC",
                                "btRC", "btLB", "btCB", "btRB"};
  // The names run row by row, so i % 3 gives the column and i / 3 the row. For i = 5 that is R and
  // C, matching btRC.
  for (int i = 0; i < 9; ++i) {
    answer = [&](QDialog& d) {
      auto& c = dynamic_cast<TfmCanvasSize&>(d);
      for (auto* b : c.Anchors) EXPECT_EQ(b->Down(), b->objectName() == names[i]);
      return Ok(d, c.btOk);
    };
    ha = "LCR"[i % 3];
    va = "TCB"[i / 3];
    ASSERT_TRUE(AskCanvasSize(w, h, ha, va));
    EXPECT_EQ(ha, "LCR"[i % 3]);
    EXPECT_EQ(va, "TCB"[i / 3]);
  }
  answer = [this](QDialog& d) {
    auto& c = dynamic_cast<TfmCanvasSize&>(d);
    c.edWidth->setValue(10);
    Click(c.Anchors[8]);
    return Ok(d, c.btCancel);
  };
  EXPECT_FALSE(AskCanvasSize(w, h, ha, va));
  // The 10 typed before Cancel is dropped, and the width accepted earlier remains.
  EXPECT_EQ(w, 64);
  EXPECT_EQ(ha, 'R');
}

// The grid edits accept 0 to 255, unlike the canvas edits, which start at 1. The spin box clamps
// as the value is set, so 300 is already 255 when OK is clicked.
TEST_F(SizeDialogs, CustomGridSizeAcceptsZero) {
  answer = [](QDialog& d) {
    auto& c = dynamic_cast<TfmCustomSize&>(d);
    EXPECT_EQ(c.edW->value(), 8);
    EXPECT_EQ(c.edH->value(), 16);
    c.edW->setValue(0);
    c.edH->setValue(300);  // at most 255
    return Ok(d, c.btOk);
  };
  int w = 8, h = 16;
  ASSERT_TRUE(AskCustomGridSize(w, h));
  EXPECT_EQ(titles, std::vector<std::string>{"Select Custom Grid Size"});
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 255);
  answer = [](QDialog& d) { return Ok(d, dynamic_cast<TfmCustomSize&>(d).btCancel); };
  EXPECT_FALSE(AskCustomGridSize(w, h));
  EXPECT_EQ(w, 0);
}

}  // namespace
