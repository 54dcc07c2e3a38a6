/*
 * Keeps the registry of live document windows and the behaviour they share. A window registers
 * itself and its tab on construction, and Detach undoes both once, whether reached from
 * CloseDocument or from the destructor. Activation, captions and tabs go through fmMain, which may
 * be null; the registry works without it. Concrete documents supply the saving, erasing and
 * clipboard operations that Cut and SaveAs combine.
 */
#include "shell/Childwin.h"

#include <algorithm>

#include "base/Paths.h"
#include "base/StrUtils.h"
#include "shell/Main.h"
#include "shell/qmenureop.h"

namespace {

std::vector<TfmChildAbstract*>& Live() {
  static std::vector<TfmChildAbstract*> docs;
  return docs;
}

std::string FileNamePart(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

TfmChildAbstract::TfmChildAbstract() {
  Live().push_back(this);
  if (fmMain) fmMain->AddDocumentTab(this);
}

TfmChildAbstract::~TfmChildAbstract() {
  Detach();
}

// The flag makes a second call harmless: after CloseDocument, the destructor's call returns at
// once and the tab is not removed twice.
void TfmChildAbstract::Detach() {
  if (detached_) return;
  detached_ = true;
  auto& docs = Live();
  docs.erase(std::remove(docs.begin(), docs.end(), this), docs.end());
  if (fmMain) fmMain->RemoveDocumentTab(this);
}

const std::vector<TfmChildAbstract*>& TfmChildAbstract::Documents() { return Live(); }

// Compares addresses without dereferencing doc, so it can be asked about a window that may already
// be gone.
bool TfmChildAbstract::IsLive(const TfmChildAbstract* doc) {
  const auto& docs = Live();
  return doc && std::find(docs.begin(), docs.end(), doc) != docs.end();
}

void TfmChildAbstract::Activate() {
  TfmChildAbstract* former = fmMain ? fmMain->CurrentDocument : nullptr;
  if (former == this) former = nullptr;
  if (fmMain) fmMain->SetActiveDocument(this);
  // The new document is current before the former one is hidden, and the former is checked again
  // in case the switch removed it.
  if (former && IsLive(former)) former->hide();
}

void TfmChildAbstract::ShowAndActivate() {
  show();
  Activate();
}

void TfmChildAbstract::ShowDocument() {
  ShowAndActivate();
  MarkMainForUpdate();
}

std::string TfmChildAbstract::GetCaption() const { return windowTitle().toStdString(); }

void TfmChildAbstract::SetCaption(const std::string& text) {
  setWindowTitle(QString::fromStdString(ShortenMiddle(text, 40)));
  if (fmMain) fmMain->UpdateDocumentCaption(this);
}

// A number is taken when any caption merely starts with the candidate, so an open "Name 10" also
// rules out "Name 1" and the search goes on to "Name 2".
void TfmChildAbstract::MakeUniqueCaption() {
  std::string name;
  GetDefaultName(name);
  for (int n = 1;; ++n) {
    const std::string candidate = name + " " + std::to_string(n);
    const bool taken = std::any_of(Live().begin(), Live().end(), [&](TfmChildAbstract* d) {
      return d->GetCaption().rfind(candidate, 0) == 0;
    });
    if (!taken) {
      SetCaption(candidate);
      return;
    }
  }
}

void TfmChildAbstract::Cut() {
  CopyToClipboard();
  EraseImage();
}

bool TfmChildAbstract::CloseDocument() {
  if (!CloseQuery()) return false;
  hide();
  // Deletion waits for the event loop, so the window leaves the registry now; until it is freed,
  // Documents and IsLive no longer report it.
  Detach();
  deleteLater();
  return true;
}

void TfmChildAbstract::LoadFromFile(const std::string& path, int, int, int&) { FileName = path; }

// FileName is emptied for the duration of Save. If it is still empty afterwards, the old name
// returns; otherwise the caption takes the new file's name. This also runs when Save throws,
// before the exception is passed on.
void TfmChildAbstract::SaveAs() {
  if (RecentFiles) RecentFiles->AddFile(FileName);
  const std::string kept = FileName;
  FileName.clear();
  auto finish = [&] {
    if (!FileName.empty()) SetCaption(FileNamePart(FileName));
    else FileName = kept;
  };
  try {
    Save();
  } catch (...) {
    finish();
    throw;
  }
  finish();
}
