// The desktop clipboard (QClipboard) as the backend of the platform clipboard.
#pragma once

#include "platform/Clipboard.h"

class TQtClipboardBackend : public IClipboardBackend {
public:
  std::vector<std::string> MimeTypes() override;
  bool Data(const std::string& mime, std::string& bytes) override;
  void SetItems(const TClipboardItems& items) override;
};

// The backend that InitPlatformGui installs.
TQtClipboardBackend& QtClipboardBackend();
