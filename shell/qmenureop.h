// The recent-files list: at most ten entries, most recent first, shown on the items of a menu
// that carry the tag 1 (the item with tag 2 is their separator) and kept in config.ini.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class TIniFile;

class TReopenFileHolder {
public:
  TReopenFileHolder();

  QMenu* ParentItem = nullptr;
  std::function<void(QAction*)> OnItemClick;
  std::string Section = "Shell";
  std::string KeyPrefix = "Reopen";

  static constexpr int MaxFiles = 10;
  static inline const char* const ImportMarker = " /Import ";

  const std::vector<std::string>& Files() const { return files_; }
  // The entry the item shows; "" when it shows none.
  std::string GetFileForItem(const QAction* item) const;
  void AddFile(const std::string& entry);
  void LoadFromIni(const TIniFile& ini);
  void SaveToIni(TIniFile& ini) const;
  void UpdateMenu();

  // The caption and hint of the menu item that shows entry i.
  static std::string ItemCaption(int i, const std::string& entry);
  static std::string ItemHint(const std::string& entry);

private:
  std::vector<std::string> files_;
  std::vector<QAction*> shownBy_;  // parallel to files_
  std::vector<QAction*> itemPool_;
};

// The "&" of a text doubled, so that a menu shows it.
std::string DoubleAmpersands(const std::string& text);
