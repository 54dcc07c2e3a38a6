// A compact byte encoding of integers and strings shared by the binary formats, and reading
// the first bytes of a file.
#pragma once

#include <cstdint>
#include <string>

class TStream;

// 0..251 as one byte; 252..65535 as 0xFC and a 16-bit word; -1 as 0xFD; anything else as 0xFE
// and a 32-bit integer (little-endian).
void WriteCompactInt(TStream& stream, int32_t value);
// Any first byte other than 0xFC, 0xFD and 0xFE is the value itself. Raises EReadError when
// the stream ends inside the value.
int32_t ReadCompactInt(TStream& stream);

// The length as a compact integer, then the bytes.
void WriteStreamString(TStream& stream, const std::string& text);
// Raises EReadError for a negative length or one beyond the bytes left in the stream.
std::string ReadStreamString(TStream& stream);

// Reads up to count bytes from the start of the file into buffer; a shorter file fills only
// the first bytes. Raises EFOpenError when the file cannot be opened.
void ReadFileHead(void* buffer, int count, const std::string& fileName);
