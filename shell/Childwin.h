// The document-window interface the main window drives: identity and life of a document
// window, its tab, activation, and the file, clipboard and undo operations every document
// offers.
#pragma once

#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

class TfmChildAbstract : public QWidget {
public:
  // Adds the window's tab to the main window, which becomes its parent.
  TfmChildAbstract();
  ~TfmChildAbstract() override;

  bool StopRequested = false;
  std::string FileName;
  bool Modified = false;
  bool Imported = false;

  // Makes this the current document and hides the former one.
  void Activate();
  void ShowAndActivate();
  void ShowDocument();
  std::string GetCaption() const;
  // Shortened in the middle to at most 40 characters.
  void SetCaption(const std::string& text);
  // The default name with the first number that begins no document's caption.
  void MakeUniqueCaption();
  void Cut();
  void RequestStop() { StopRequested = true; }
  // Asks CloseQuery; on leave removes the tab and frees the window (deferred). True when it
  // closed.
  bool CloseDocument();

  virtual bool IsModified() { return Modified; }
  virtual void SetModified(bool value) { Modified = value; }
  virtual void GetDefaultName(std::string& name) = 0;
  virtual void LoadFromFile(const std::string& path, int kind, int sub, int& status);
  virtual bool Save() = 0;
  virtual void SaveAs();
  virtual void EraseImage() = 0;
  virtual void CopyToClipboard() = 0;
  virtual void PasteFromClipboard() = 0;
  virtual bool CanCopy() = 0;
  virtual bool CanCrop() = 0;
  virtual bool CanPaste() = 0;
  virtual bool CanErase() = 0;
  virtual void SelectAll() = 0;
  virtual bool CanSelectAll() = 0;
  virtual void UpdateToolState() = 0;
  virtual void ExportAllImages() = 0;
  virtual void ExportImage() = 0;
  virtual void ReservedOperation1() = 0;
  virtual void ReservedOperation2(int32_t a, int32_t b) = 0;
  virtual void Undo() {}
  virtual void Redo() {}
  virtual bool CanUndo() { return false; }
  virtual bool CanRedo() { return false; }
  virtual void ShowProperties() = 0;
  // Leave to close (a modified document asks to save); the base gives it.
  virtual bool CloseQuery() { return true; }

  // The live document windows, in creation order.
  static const std::vector<TfmChildAbstract*>& Documents();
  static bool IsLive(const TfmChildAbstract* doc);

private:
  void Detach();
  bool detached_ = false;
};
