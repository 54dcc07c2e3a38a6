// Printing the current image: the picture laid on white, the printer with its page settings
// (paper, orientation and margins in inches) kept in config.ini, the print preview that
// prints, and the page set-up.
#pragma once

#include <memory>
#include <string>

class QPrinter;
class QWidget;
class TBitmap;
class TSubIcon;

// The image on white, 24-bit and of the image's size: 32-bit images alpha blended, the others
// through their mask, then their colour.
std::unique_ptr<TBitmap> MakePrintBitmap(TSubIcon& image);

// Paints the bitmap on one page, as large as the printable area allows with its proportions
// kept, centred, every pixel a sharp block.
void PaintPrintBitmap(QPrinter& printer, const TBitmap& bitmap);

// The page settings in section "Print" of an INI file; missing or unusable values keep the
// printer's own.
void LoadPageSettings(QPrinter& printer, const std::string& iniFile);
void SavePageSettings(QPrinter& printer, const std::string& iniFile);

// The printer and the picture of the last print, made on first use.
class TPrintView {
public:
  TPrintView();
  ~TPrintView();
  TPrintView(const TPrintView&) = delete;
  TPrintView& operator=(const TPrintView&) = delete;

  QPrinter& Printer() { return *printer_; }
  const TBitmap* Bitmap() const { return bitmap_.get(); }
  void SetBitmap(std::unique_ptr<TBitmap> bitmap);

  // The print preview of the picture (object name "dlgPrintPreview"); the page settings are
  // read from the INI file before and written back after. True when it was accepted.
  bool RunPreview(QWidget* owner, const std::string& iniFile);
  // The page set-up (object name "dlgPrint"), with the same settings.
  bool RunPageSetup(QWidget* owner, const std::string& iniFile);

private:
  std::unique_ptr<QPrinter> printer_;
  std::unique_ptr<TBitmap> bitmap_;
};
