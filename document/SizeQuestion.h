// The question asked when a picture is too large to be added at its own size: the shell answers
// it with its size dialog, the probe and the tests directly.
#pragma once

#include <string>

struct TImageSizeChoice {
  int Width = 0;
  int Height = 0;
  int Filter = 0;  // 0 none (stretched), 1..8 the resampling filters
  bool KeepProportions = true;
};

class TImageSizeQuestion {
public:
  virtual ~TImageSizeQuestion() = default;
  // A picture of width x height in fileName. choice comes in with the picture's own size and
  // goes out with the answer; false cancels.
  virtual bool AskImageSize(const std::string& caption, const std::string& fileName, int width,
                            int height, TImageSizeChoice& choice) = 0;
};

// Answers every question with one choice; a side of 0 in it means the picture's own.
class TFixedImageSize : public TImageSizeQuestion {
public:
  TFixedImageSize() = default;
  explicit TFixedImageSize(const TImageSizeChoice& choice, bool cancel = false)
      : choice_(choice), cancel_(cancel) {}
  bool AskImageSize(const std::string& /*caption*/, const std::string& /*fileName*/, int width,
                    int height, TImageSizeChoice& choice) override {
    ++Asked;
    if (cancel_) return false;
    choice = choice_;
    if (choice.Width == 0) choice.Width = width;
    if (choice.Height == 0) choice.Height = height;
    return true;
  }
  int Asked = 0;

private:
  TImageSizeChoice choice_;
  bool cancel_ = false;
};
