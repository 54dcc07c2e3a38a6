#include "platform/gui/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <memory>

#include "platform/gui/TextRender.h"

namespace {

QClipboard* DesktopClipboard() {
  if (!EnsureGuiApplication()) return nullptr;
  return QGuiApplication::clipboard();
}

}  // namespace

std::vector<std::string> TQtClipboardBackend::MimeTypes() {
  std::vector<std::string> out;
  QClipboard* clipboard = DesktopClipboard();
  if (!clipboard) return out;
  const QMimeData* data = clipboard->mimeData();
  if (!data) return out;
  for (const QString& format : data->formats()) out.push_back(format.toStdString());
  return out;
}

bool TQtClipboardBackend::Data(const std::string& mime, std::string& bytes) {
  QClipboard* clipboard = DesktopClipboard();
  if (!clipboard) return false;
  const QMimeData* data = clipboard->mimeData();
  const QString type = QString::fromStdString(mime);
  if (!data || !data->hasFormat(type)) return false;
  const QByteArray raw = data->data(type);
  bytes.assign(raw.constData(), static_cast<size_t>(raw.size()));
  return true;
}

void TQtClipboardBackend::SetItems(const TClipboardItems& items) {
  QClipboard* clipboard = DesktopClipboard();
  if (!clipboard) return;
  if (items.empty()) {
    clipboard->clear();
    return;
  }
  auto data = std::make_unique<QMimeData>();
  for (const auto& [mime, bytes] : items)
    data->setData(QString::fromStdString(mime),
                  QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
  clipboard->setMimeData(data.release());  // the clipboard takes ownership
}

TQtClipboardBackend& QtClipboardBackend() {
  static TQtClipboardBackend backend;
  return backend;
}
