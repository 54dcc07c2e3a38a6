// BMP files and DIBs in memory: the reader behind TBitmap::LoadFromStream/LoadFromDIB and the
// writer behind SaveToStream/SaveToDIB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TBitmap;

inline constexpr const char* SInvalidBitmap = "Bitmap image is not valid";

inline constexpr uint32_t BI_RGB = 0;
inline constexpr uint32_t BI_RLE8 = 1;
inline constexpr uint32_t BI_RLE4 = 2;
inline constexpr uint32_t BI_BITFIELDS = 3;
inline constexpr uint32_t BI_ALPHABITFIELDS = 6;

// Reads a DIB: the header at data[0] (core, INFO, V2 to V5 forms), colour masks, colour table
// and rows. The rows start at bitsOffset counted from data, or right after the colour table
// when bitsOffset is 0. Raises EInvalidGraphic SInvalidBitmap for bad data.
void ReadDib(const uint8_t* data, size_t size, size_t bitsOffset, TBitmap& bitmap);
// The same as if an INFO or later header stated height and sizeImage (a core header keeps its
// own): rows read in place, without a patched copy of the DIB.
void ReadDib(const uint8_t* data, size_t size, size_t bitsOffset, TBitmap& bitmap,
             int32_t height, uint32_t sizeImage);

// The DIB of a bitmap: a BITMAPINFOHEADER (40 bytes), the three colour masks of 5-6-5 rows, the
// colour table of palette formats and the bottom-up rows.
std::vector<uint8_t> WriteDib(const TBitmap& bitmap);
// The same without the rows (which are the bitmap's buffer as it stands).
std::vector<uint8_t> WriteDibHeader(const TBitmap& bitmap);
