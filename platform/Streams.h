// Streams: Read returns a count and never raises; ReadBuffer/WriteBuffer raise on a short
// transfer. Integer helpers are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Classes.h"

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

// File modes: one access mode or'ed with one share mode; fmCreate creates or truncates.
inline constexpr uint16_t fmOpenRead = 0x0000;
inline constexpr uint16_t fmOpenWrite = 0x0001;
inline constexpr uint16_t fmOpenReadWrite = 0x0002;
inline constexpr uint16_t fmShareCompat = 0x0000;
inline constexpr uint16_t fmShareExclusive = 0x0010;
inline constexpr uint16_t fmShareDenyWrite = 0x0020;
inline constexpr uint16_t fmShareDenyRead = 0x0030;
inline constexpr uint16_t fmShareDenyNone = 0x0040;
inline constexpr uint16_t fmCreate = 0xFF00;

class TStream : public TObject {
public:
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t Size();
  virtual void SetSize(int64_t newSize);

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t position) { Seek(position, soBeginning); }
  // Bytes between the position and the end.
  int64_t Remaining();

  // Raise EReadError "Stream read error" / EWriteError "Stream write error" on a short transfer.
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies count bytes from source's position; count 0 copies the whole source from its start.
  int64_t CopyFrom(TStream& source, int64_t count);

  uint8_t ReadU8();
  int8_t ReadI8() { return static_cast<int8_t>(ReadU8()); }
  uint16_t ReadU16();
  int16_t ReadI16() { return static_cast<int16_t>(ReadU16()); }
  uint32_t ReadU32();
  int32_t ReadI32() { return static_cast<int32_t>(ReadU32()); }
  uint64_t ReadU64();
  int64_t ReadI64() { return static_cast<int64_t>(ReadU64()); }
  float ReadF32();
  double ReadF64();
  // Reads exactly count bytes.
  std::string ReadBytes(int64_t count);

  void WriteU8(uint8_t v);
  void WriteI8(int8_t v) { WriteU8(static_cast<uint8_t>(v)); }
  void WriteU16(uint16_t v);
  void WriteI16(int16_t v) { WriteU16(static_cast<uint16_t>(v)); }
  void WriteU32(uint32_t v);
  void WriteI32(int32_t v) { WriteU32(static_cast<uint32_t>(v)); }
  void WriteU64(uint64_t v);
  void WriteI64(int64_t v) { WriteU64(static_cast<uint64_t>(v)); }
  void WriteF32(float v);
  void WriteF64(double v);
  void WriteBytes(const std::string& bytes);

  const char* ClassName() const override { return "TStream"; }
};

// A stream over memory it does not own (read-only unless a subclass allows writes).
class TCustomMemoryStream : public TStream {
public:
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return size_; }
  const uint8_t* Memory() const { return data_; }
  void SetPointer(const void* data, int64_t size);
  void SaveToStream(TStream& stream);
  void SaveToFile(const std::string& fileName);
  const char* ClassName() const override { return "TCustomMemoryStream"; }

protected:
  const uint8_t* data_ = nullptr;
  int64_t size_ = 0;
  int64_t position_ = 0;
};

// A growable memory stream that owns its bytes.
class TMemoryStream : public TCustomMemoryStream {
public:
  TMemoryStream() = default;
  TMemoryStream(const TMemoryStream&) = delete;
  TMemoryStream& operator=(const TMemoryStream&) = delete;
  int64_t Write(const void* buffer, int64_t count) override;
  void SetSize(int64_t newSize) override;
  uint8_t* Memory() { return buffer_.data(); }
  const uint8_t* Memory() const { return buffer_.data(); }
  void Clear();
  void LoadFromStream(TStream& stream);
  void LoadFromFile(const std::string& fileName);
  // A copy of the bytes.
  std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(buffer_.begin(), buffer_.begin() + size_); }
  const char* ClassName() const override { return "TMemoryStream"; }

private:
  void Sync();
  std::vector<uint8_t> buffer_;
};

class TFileStream : public TStream {
public:
  // Raises EFOpenError / EFCreateError with the system's reason.
  TFileStream(const std::string& fileName, uint16_t mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t newSize) override;
  const std::string& FileName() const { return fileName_; }
  const char* ClassName() const override { return "TFileStream"; }

private:
  int fd_ = -1;
  std::string fileName_;
};

// Saving that survives a failed write and a crash: the file is written to a new temporary file
// in the target's folder, flushed to disk (fsync), renamed over the target and the folder
// flushed after it. A symbolic link is written through, and an existing file keeps its
// permissions. When anything fails the target stays as it was and the temporary file is
// removed.
//
// Writer writes the file into the stream it is given (buffered; seeks allowed). Its exceptions
// pass (a short write raises EWriteError there); a file that cannot be made, flushed or
// renamed raises EFCreateError "Cannot create file "path". reason".
void SaveStreamReplacing(const std::string& path, const std::function<void(TStream&)>& writer);
// The same for bytes in memory; false on any failure.
bool SaveFileReplacing(const std::string& path, const void* data, size_t size);
inline bool SaveFileReplacing(const std::string& path, const std::string& bytes) {
  return SaveFileReplacing(path, bytes.data(), bytes.size());
}

// Bounds-checked little-endian reading over a block of bytes. Every read past the end, and
// every seek outside the block, calls the raiser (default: EReadError "Stream read error").
class TByteReader {
public:
  using Raiser = void (*)(const char* message);
  TByteReader(const void* data, size_t size, const char* message = PlatformMessages::ReadError,
              Raiser raiser = nullptr);

  size_t Size() const { return size_; }
  size_t Position() const { return pos_; }
  size_t Remaining() const { return size_ - pos_; }
  bool AtEnd() const { return pos_ >= size_; }
  void Seek(size_t position);
  void Skip(size_t count);
  // Checks that count bytes are left without moving.
  void Need(size_t count) const;
  bool Has(size_t count) const { return count <= size_ - pos_; }

  uint8_t U8();
  uint16_t U16();
  uint32_t U32();
  int16_t I16() { return static_cast<int16_t>(U16()); }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  uint16_t U16BE();
  uint32_t U32BE();
  const uint8_t* Bytes(size_t count);
  const uint8_t* Data() const { return data_; }
  const uint8_t* Here() const { return data_ + pos_; }
  [[noreturn]] void Fail() const;

private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  const char* message_;
  Raiser raiser_;
};

// Little-endian access to raw bytes.
inline uint16_t GetLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t GetLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void PutLE16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
