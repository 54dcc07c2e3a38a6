// A document window that records what the main window asks of it, and a main window on a
// private config folder with message boxes and dialogs answered by the test.
#pragma once

#include <QCoreApplication>
#include <QDialog>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/AdvancedIcon.h"
#include "document/iconproject.h"
#include "document/subIcon.h"
#include "shell/Config.h"
#include "shell/Main.h"
#include "shell/Messages.h"
#include "shell/UiServices.h"
#include "shell/uIcon.h"
#include "shell/uiconorani.h"
#include "tests/common/TestSupport.h"

class TFakeDocument : public TfmIconOrAni {
public:
  explicit TFakeDocument(std::vector<std::string>* log = nullptr) : log_(log) {}

  int LoadStatus = 0;
  bool ThrowOnLoad = false;
  bool AllowClose = true;
  std::string Name = "fake";

  void GetDefaultName(std::string& name) override { name = "New Image"; }
  void LoadFromFile(const std::string& path, int kind, int sub, int& status) override {
    TfmChildAbstract::LoadFromFile(path, kind, sub, status);
    if (ThrowOnLoad) throw Exception("load failed");
    status = LoadStatus;
    SetCaption(path.substr(path.find_last_of('/') + 1));
  }
  bool CloseQuery() override {
    if (log_) log_->push_back(Name);
    return AllowClose;
  }
  bool Save() override { return true; }
  void EraseImage() override {}
  void CopyToClipboard() override {}
  void PasteFromClipboard() override {}
  bool CanCopy() override { return false; }
  bool CanCrop() override { return false; }
  bool CanPaste() override { return false; }
  bool CanErase() override { return true; }
  void SelectAll() override {}
  bool CanSelectAll() override { return true; }
  void UpdateToolState() override { ++ToolStateUpdates; }
  int ToolStateUpdates = 0;  // idle passes that reached the document
  void ExportAllImages() override {}
  void ExportImage() override {}
  void ReservedOperation1() override {}
  void ReservedOperation2(int32_t, int32_t) override {}
  void ShowProperties() override {}
  void SetLayerMode(bool) override {}
  void DeleteImageFormat() override {}
  void NewImageFormat() override {}
  void NextImage() override {}
  bool CanNextImage() override { return false; }
  void PrevImage() override {}
  bool CanPrevImage() override { return false; }
  void AddImagesFromFiles() override {}
  void ImportImage(const std::string&) override {}
  void RotateImage(int) override {}
  void SmoothImage() override {}
  void SmoothSharpen() override {}
  void DropShadow() override {}
  void Negative() override {}
  void Opacity() override {}
  void Grayscale() override {}
  void DisabledImage() override {}
  void HotImage() override {}
  void Stroke() override {}
  void Colorize() override {}
  void HueSaturation() override {}
  void BrightnessContrast() override {}
  void MergeWithBackground() override {}
  void ClearMask() override {}
  void ReplaceColor() override {}
  void ExportLayer() override {}
  void ChangeCanvasSize() override {}
  void DuplicateImageFormat() override {}
  void SortImagesBack() override {}
  void CropToSelection() override {}

private:
  std::vector<std::string>* log_;
};

// Message boxes answered with a fixed button, every text kept.
class TRecordingBoxes : public IMessageBoxes {
public:
  struct TBox {
    std::string Text, Caption;
    TMsgIcon Icon;
  };
  std::vector<TBox> Shown;
  int Answer = idOK;
  int Show(QWidget*, const std::string& text, const std::string& caption, TMsgIcon icon,
           int) override {
    Shown.push_back({text, caption, icon});
    return Answer;
  }
};

// Points the settings at a fresh folder and answers every box and dialog.
class ShellFixture : public ::testing::Test {
protected:
  void SetUp() override {
    configHome = testsupport::MakeScratchDir("config");
    setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
    ResetConfigPath();
    Cfg() = TConfig{};
    ScreenBitsPerPixel = 24;
    SetMessageBoxes(&boxes);
    SetDialogRunner([this](QDialog& d) {
      dialogs.push_back(d.objectName().toStdString());
      if (OnDialog) return OnDialog(d);
      return static_cast<int>(QDialog::Rejected);
    });
  }
  void TearDown() override {
    SetMessageBoxes(nullptr);
    SetDialogRunner(nullptr);
    SetIconWindowFactory(nullptr);
    SetFileKindDetector(nullptr);
    ScreenBitsPerPixel = 0;
  }
  std::string ConfigFile() const { return configHome + "/Quorvane/Tessaly/config.ini"; }

  std::string configHome;
  TRecordingBoxes boxes;
  std::vector<std::string> dialogs;
  std::function<int(QDialog&)> OnDialog;
};

// A main window that opens image documents.
class WindowFixture : public ShellFixture {
protected:
  void SetUp() override {
    ShellFixture::SetUp();
    RegisterIconWindow();
    main = std::make_unique<TfmMain>();
  }
  void TearDown() override {
    SetOpenDialogRunner(nullptr);
    SetSaveDialogRunner(nullptr);
    main.reset();
    ShellFixture::TearDown();
  }
  // A shown new document of side x side pixels at the bit count, from the stored defaults.
  TfmIcon* NewDocument(int bits, int side = 32) {
    Cfg().ChooseInitalImageFormat = false;
    Cfg().NewIconW = Cfg().NewIconH = side;
    Cfg().NewIconBPP = bits;
    TfmIcon* doc = NewImageDocument();
    doc->ShowDocument();
    QCoreApplication::processEvents();
    return doc;
  }
  // A copy of the icon of five depths opened in a window (the transparency question answered
  // No); an earlier copy of the same name is replaced.
  TfmIcon* OpenDepthsIcon(const std::string& folder, const std::string& name = "a.ico") {
    const std::string path = folder + "/" + name;
    std::filesystem::remove(path);
    std::filesystem::copy_file(
        std::string(MORVELL_SOURCE_DIR) + "/tests/document/fixtures/icon-depths.ico", path);
    boxes.Answer = idNo;
    auto* doc = dynamic_cast<TfmIcon*>(main->OpenFile(path));
    QCoreApplication::processEvents();
    return doc;
  }
  // Binds the first image of the depth; false when there is none.
  static bool SelectDepth(TfmIcon& doc, int bits) {
    for (int i = 0; i < doc.Project->Icon->Images.Count(); ++i)
      if (doc.Project->Icon->Images.Get(i)->GetBitsPerPixel() == bits) {
        doc.SelectImage(doc.Project->Icon->Images.Get(i));
        return true;
      }
    return false;
  }
  std::unique_ptr<TfmMain> main;
};
