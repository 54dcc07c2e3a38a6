// Start-up of the document library.
#pragma once

void InitDocument();

class TBitmap;
// The program-wide 24-bit scratch bitmap that list drawing paints into; made by InitDocument.
TBitmap& DocumentScratchBitmap();
