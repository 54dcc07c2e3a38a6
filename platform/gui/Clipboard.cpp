/*
 * Moves clipboard contents between the platform layer's pairs of MIME name and bytes and Qt's
 * QMimeData. Reading and writing both reach the clipboard through one helper that first makes sure
 * a GUI application object exists; without one, reads come back empty or false and writes do
 * nothing. Writing wraps the items in a mime object that can derive a PNG from a stored BMP, and
 * listing the formats recognises that object and leaves the derived entry out.
 */
#include "platform/gui/Clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <memory>

#include "platform/gui/TextRender.h"

namespace {

QClipboard* DesktopClipboard() {
  if (!EnsureGuiApplication()) return nullptr;
  return QGuiApplication::clipboard();
}

// Other programs on this desktop read pictures as PNG: a bitmap put on the clipboard is
// offered as image/png too, encoded only when a reader asks for it.
class TBitmapMimeData : public QMimeData {
public:
  QStringList formats() const override {
    QStringList list = QMimeData::formats();
    if (list.contains(kBmp) && !list.contains(kPng)) list.append(kPng);
    return list;
  }
  // What was put here, without the PNG offered to other programs.
  QStringList StoredFormats() const { return QMimeData::formats(); }

protected:
  QVariant retrieveData(const QString& type, QMetaType kind) const override {
    // The qualified formats() call bypasses the override, which would already list the derived
    // PNG. Conversion runs only when no PNG was stored and a BMP was.
    if (type != kPng || QMimeData::formats().contains(kPng) || !QMimeData::hasFormat(kBmp))
      return QMimeData::retrieveData(type, kind);
    const QImage image = QImage::fromData(QMimeData::data(kBmp), "BMP");
    // A BMP that Qt cannot decode gives the reader an empty value.
    if (image.isNull()) return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
  }

private:
  inline static const QString kBmp = QStringLiteral("image/bmp");
  inline static const QString kPng = QStringLiteral("image/png");
};

}  // namespace

std::vector<std::string> TQtClipboardBackend::MimeTypes() {
  std::vector<std::string> out;
  QClipboard* clipboard = DesktopClipboard();
  if (!clipboard) return out;
  const QMimeData* data = clipboard->mimeData();
  if (!data) return out;
  // The cast succeeds when the clipboard hands back an object set here; data from elsewhere lists
  // all its formats.
  const auto* own = dynamic_cast<const TBitmapMimeData*>(data);
  for (const QString& format : own ? own->StoredFormats() : data->formats())
    out.push_back(format.toStdString());
  return out;
}

bool TQtClipboardBackend::Data(const std::string& mime, std::string& bytes) {
  QClipboard* clipboard = DesktopClipboard();
  if (!clipboard) return false;
  const QMimeData* data = clipboard->mimeData();
  const QString type = QString::fromStdString(mime);
  // hasFormat uses the overridden formats(), so image/png is served for a stored BMP although
  // MimeTypes does not list it. On false, bytes is left as it was.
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
  auto data = std::make_unique<TBitmapMimeData>();
  for (const auto& [mime, bytes] : items)
    data->setData(QString::fromStdString(mime),
                  QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
  clipboard->setMimeData(data.release());  // the clipboard takes ownership
}

TQtClipboardBackend& QtClipboardBackend() {
  static TQtClipboardBackend backend;
  return backend;
}
