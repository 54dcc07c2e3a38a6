/*
 * Keeps the recent-files list and shows it on menu items that already exist. files_ and shownBy_
 * run in parallel, so whatever adds, removes or moves an entry has to do the same in both.
 * LoadFromIni fills the list without touching the menu; AddFile refreshes it, and otherwise
 * UpdateMenu has to be called. A clicked item is turned back into its entry by GetFileForItem.
 */
#include "shell/qmenureop.h"

#include <QAction>
#include <QMenu>
#include <algorithm>

#include "base/Paths.h"
#include "base/StrUtils.h"
#include "platform/IniFiles.h"
#include "platform/System.h"

std::string DoubleAmpersands(const std::string& text) { return ReplaceAllText(text, "&", "&&"); }

namespace {

// The marker's position when it stands after the first character.
size_t MarkerAfterFirst(const std::string& entry) {
  const size_t at = entry.find(TReopenFileHolder::ImportMarker);
  // A marker at position 0 has no path before it and does not count.
  return at != std::string::npos && at > 0 ? at : std::string::npos;
}

}  // namespace

TReopenFileHolder::TReopenFileHolder() = default;

std::string TReopenFileHolder::GetFileForItem(const QAction* item) const {
  if (!item) return "";
  for (size_t i = 0; i < files_.size(); ++i)
    if (shownBy_[i] == item) return files_[i];
  return "";
}

void TReopenFileHolder::AddFile(const std::string& entry) {
  if (entry.empty()) return;
  const auto it = std::find(files_.begin(), files_.end(), entry);
  if (it == files_.end()) {
    files_.insert(files_.begin(), entry);
    shownBy_.insert(shownBy_.begin(), nullptr);
    // One entry is added at a time, so dropping the last one is enough to keep the limit.
    if (files_.size() > MaxFiles) {
      files_.pop_back();
      shownBy_.pop_back();
    }
  } else {
    const size_t a = static_cast<size_t>(it - files_.begin());
    std::swap(files_[a], files_[0]);
    std::swap(shownBy_[a], shownBy_[0]);
  }
  UpdateMenu();
}

void TReopenFileHolder::LoadFromIni(const TIniFile& ini) {
  files_.clear();
  shownBy_.clear();
  for (int n = 1; n <= MaxFiles; ++n) {
    const std::string value = ini.ReadString(Section, KeyPrefix + std::to_string(n), "");
    if (value.empty()) continue;
    // Every absolute local path lies on a fixed drive here.
    const bool fixed = value[0] == '/' || GetPathDriveType(value) == 3;
    const size_t marker = value.find(ImportMarker);
    // An entry with the import marker is not a plain path, so the file test would fail for it; it
    // is kept untested. So are paths that are not on a fixed drive.
    if (fixed && !FileExists(value) && !(marker != std::string::npos && marker > 0)) continue;
    files_.push_back(value);
    shownBy_.push_back(nullptr);
  }
  // Goes from the end and drops an entry that also stands earlier, so the first of equal entries
  // survives: A, B, A becomes A, B.
  for (size_t i = files_.size(); i-- > 1;) {
    if (std::find(files_.begin(), files_.begin() + static_cast<long>(i), files_[i]) !=
        files_.begin() + static_cast<long>(i)) {
      files_.erase(files_.begin() + static_cast<long>(i));
      shownBy_.erase(shownBy_.begin() + static_cast<long>(i));
    }
  }
}

void TReopenFileHolder::SaveToIni(TIniFile& ini) const {
  for (size_t i = 0; i < files_.size(); ++i)
    ini.WriteString(Section, KeyPrefix + std::to_string(i + 1), files_[i]);
}

std::string TReopenFileHolder::ItemHint(const std::string& entry) {
  return "Reopen|Reopen " + ShortenMiddle(entry, 100);
}

std::string TReopenFileHolder::ItemCaption(int i, const std::string& entry) {
  std::string path = entry;
  const size_t marker = MarkerAfterFirst(path);
  if (marker != std::string::npos) path.erase(marker);
  const size_t slash = path.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Entries 0 to 8 get the keys 1 to 9, and the tenth gets 0, so each has a single digit as its
  // shortcut.
  const std::string number = i <= 8 ? std::to_string(i + 1) : "0";
  return "&" + number + ". " + DoubleAmpersands(ShortenMiddle(name, 40));
}

void TReopenFileHolder::UpdateMenu() {
  if (!ParentItem) return;
  QAction* separator = nullptr;
  for (QAction* a : ParentItem->actions()) {
    const int tag = a->property("tag").toInt();
    if (tag == 1) {
      // Items are remembered in the order they are first seen, and entry i is shown on item i of
      // the pool. All are hidden here, and those in use are shown again below.
      if (std::find(itemPool_.begin(), itemPool_.end(), a) == itemPool_.end())
        itemPool_.push_back(a);
      a->setVisible(false);
    } else if (tag == 2) {
      separator = a;
    }
  }
  std::fill(shownBy_.begin(), shownBy_.end(), nullptr);
  const size_t n = std::min(files_.size(), itemPool_.size());
  for (size_t i = 0; i < n; ++i) {
    QAction* item = itemPool_[i];
    const std::string& entry = files_[i];
    const std::string hint = ItemHint(entry);
    // The first bar belongs to the fixed part of the hint, so a bar within the entry does no harm.
    item->setStatusTip(QString::fromStdString(hint.substr(hint.find('|') + 1)));
    item->setToolTip(QString::fromStdString(hint.substr(0, hint.find('|'))));
    item->setText(QString::fromStdString(ItemCaption(static_cast<int>(i), entry)));
    // Items are used again at each update. The property keeps a second connection from making one
    // click call OnItemClick twice. The connection captures this, so the holder has to outlive the
    // items.
    if (!item->property("reopenConnected").toBool()) {
      QObject::connect(item, &QAction::triggered, [this, item] {
        if (OnItemClick) OnItemClick(item);
      });
      item->setProperty("reopenConnected", true);
    }
    item->setVisible(true);
    shownBy_[i] = item;
  }
  if (separator) separator->setVisible(!itemPool_.empty());
}
