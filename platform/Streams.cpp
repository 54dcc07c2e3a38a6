/*
 * Implements byte streams over memory and files, a bounds-checked reader for byte blocks, and
 * saving by way of a temporary file. Derived streams supply Read, Write and Seek, which may handle
 * fewer bytes than asked; the typed methods of TStream go through ReadBuffer and WriteBuffer,
 * which turn a short count into an exception. SaveStreamReplacing hands its writer a buffered
 * stream over a temporary file and renames that file onto the target once its contents have been
 * flushed.
 */
#include "platform/Streams.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/SysUtils.h"

// TStream

int64_t TStream::Size() {
  // The size is found by seeking to the end and back, so this works for streams that can seek, and
  // the position is the same afterwards.
  int64_t pos = Seek(0, soCurrent);
  int64_t size = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return size;
}

void TStream::SetSize(int64_t /*newSize*/) {
  throw EStreamError(Format("%s does not support resizing", ClassName()));
}

int64_t TStream::Remaining() {
  int64_t pos = Position();
  // A position past the end gives 0, not a negative number.
  return std::max<int64_t>(0, Size() - pos);
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
  if (count <= 0) return;
  // All or nothing for the caller: a short read throws, though the stream may already have moved
  // by the bytes it did get.
  if (Read(buffer, count) != count) throw EReadError(PlatformMessages::ReadError);
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count <= 0) return;
  if (Write(buffer, count) != count) throw EWriteError(PlatformMessages::WriteError);
}

// A count of 0 means the whole source from its start; any other count is taken from the source's
// current position.
int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  int64_t total = count;
  // Copies in pieces of at most 65,536 bytes: 150,000 bytes go as 65,536, 65,536 and 18,928.
  std::vector<uint8_t> buf(static_cast<size_t>(std::min<int64_t>(count, 1 << 16)));
  while (count > 0) {
    int64_t n = std::min<int64_t>(count, static_cast<int64_t>(buf.size()));
    source.ReadBuffer(buf.data(), n);
    WriteBuffer(buf.data(), n);
    count -= n;
  }
  return total;
}

uint8_t TStream::ReadU8() {
  uint8_t b;
  ReadBuffer(&b, 1);
  return b;
}

uint16_t TStream::ReadU16() {
  uint8_t b[2];
  ReadBuffer(b, 2);
  return GetLE16(b);
}

uint32_t TStream::ReadU32() {
  uint8_t b[4];
  ReadBuffer(b, 4);
  return GetLE32(b);
}

uint64_t TStream::ReadU64() {
  // The low half comes first in the stream, as WriteU64 writes it. Two statements fix the order of
  // the reads, which a single expression would not.
  uint64_t lo = ReadU32();
  uint64_t hi = ReadU32();
  return lo | (hi << 32);
}

float TStream::ReadF32() {
  uint32_t u = ReadU32();
  float f;
  // Copies the bit pattern; reading the integer through a float pointer would break the aliasing
  // rules.
  std::memcpy(&f, &u, 4);
  return f;
}

double TStream::ReadF64() {
  uint64_t u = ReadU64();
  double d;
  std::memcpy(&d, &u, 8);
  return d;
}

std::string TStream::ReadBytes(int64_t count) {
  // Checked before the string is allocated, so a damaged length field ends in EReadError and not
  // in a huge allocation.
  if (count < 0 || count > Remaining()) throw EReadError(PlatformMessages::ReadError);
  std::string s(static_cast<size_t>(count), '\0');
  ReadBuffer(s.data(), count);
  return s;
}

void TStream::WriteU8(uint8_t v) { WriteBuffer(&v, 1); }

void TStream::WriteU16(uint16_t v) {
  uint8_t b[2];
  PutLE16(b, v);
  WriteBuffer(b, 2);
}

void TStream::WriteU32(uint32_t v) {
  uint8_t b[4];
  PutLE32(b, v);
  WriteBuffer(b, 4);
}

void TStream::WriteU64(uint64_t v) {
  WriteU32(static_cast<uint32_t>(v));
  WriteU32(static_cast<uint32_t>(v >> 32));
}

void TStream::WriteF32(float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  WriteU32(u);
}

void TStream::WriteF64(double v) {
  uint64_t u;
  std::memcpy(&u, &v, 8);
  WriteU64(u);
}

void TStream::WriteBytes(const std::string& bytes) {
  WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// TCustomMemoryStream

int64_t TCustomMemoryStream::Read(void* buffer, int64_t count) {
  // The position may lie past the end after a Seek; that reads as end of data.
  if (count <= 0 || position_ >= size_) return 0;
  int64_t n = std::min(count, size_ - position_);
  std::memcpy(buffer, data_ + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

// The base class is read-only. Returning 0 makes WriteBuffer throw EWriteError for any count above
// 0.
int64_t TCustomMemoryStream::Write(const void* /*buffer*/, int64_t /*count*/) { return 0; }

int64_t TCustomMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == soBeginning ? 0 : (origin == soCurrent ? position_ : size_);
  // Limited at 0 but not at the end: with size 10, seeking -20 from the end gives 0, and +5 from
  // the end gives 15.
  position_ = std::max<int64_t>(0, base + offset);
  return position_;
}

// Keeps the pointer without copying, so the memory must outlive its use through this stream.
void TCustomMemoryStream::SetPointer(const void* data, int64_t size) {
  data_ = static_cast<const uint8_t*>(data);
  size_ = size;
  position_ = 0;
}

void TCustomMemoryStream::SaveToStream(TStream& stream) { stream.WriteBuffer(data_, size_); }

void TCustomMemoryStream::SaveToFile(const std::string& fileName) {
  TFileStream f(fileName, fmCreate);
  SaveToStream(f);
}

// TMemoryStream

void TMemoryStream::Sync() { data_ = buffer_.data(); }

// buffer_.size() is the room available and size_ the length in use; they differ after growth.
int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  int64_t end = position_ + count;
  if (end > static_cast<int64_t>(buffer_.size())) {
    // Grows by at least half so that many small writes do not reallocate each time: with room for
    // 1,000 bytes, a write ending at 1,001 makes 1,500, and one ending at 4,000 makes 4,000.
    size_t capacity = std::max<size_t>(static_cast<size_t>(end), buffer_.size() + buffer_.size() / 2);
    try {
      buffer_.resize(capacity);
    } catch (const std::bad_alloc&) {
      throw EStreamError(PlatformMessages::MemoryStreamError);
    }
    // resize may have moved the bytes, and data_, which Read uses, must follow.
    Sync();
  }
  std::memcpy(buffer_.data() + position_, buffer, static_cast<size_t>(count));
  position_ = end;
  if (end > size_) size_ = end;
  return count;
}

// Sets room and length to the same value. Added bytes are zero when the buffer grows, and a
// position beyond the new end is pulled back to it.
void TMemoryStream::SetSize(int64_t newSize) {
  if (newSize < 0) newSize = 0;
  try {
    buffer_.resize(static_cast<size_t>(newSize));
  } catch (const std::bad_alloc&) {
    throw EStreamError(PlatformMessages::MemoryStreamError);
  }
  size_ = newSize;
  Sync();
  if (position_ > size_) position_ = size_;
}

void TMemoryStream::Clear() {
  buffer_.clear();
  buffer_.shrink_to_fit();
  size_ = 0;
  position_ = 0;
  Sync();
}

// Reads the source from its start, whatever its position, and replaces the present contents.
// Afterwards the source stands at its end and this stream at 0.
void TMemoryStream::LoadFromStream(TStream& stream) {
  stream.SetPosition(0);
  int64_t n = stream.Size();
  SetSize(n);
  if (n > 0) stream.ReadBuffer(buffer_.data(), n);
  position_ = 0;
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
  TFileStream f(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(f);
}

// TFileStream

TFileStream::TFileStream(const std::string& fileName, uint16_t mode) : fileName_(fileName) {
  // Creating empties an existing file and opens it for both reading and writing.
  if (mode == fmCreate || (mode & 0xFF00) == fmCreate) {
    fd_ = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0)
      throw EFCreateError(Format(PlatformMessages::FCreateError, fileName, std::strerror(errno)));
    return;
  }
  int flags = O_CLOEXEC;
  // The two lowest bits choose the access, with reading as the default. A missing file is an error
  // here, since O_CREAT is not set.
  switch (mode & 3) {
    case fmOpenWrite: flags |= O_WRONLY; break;
    case fmOpenReadWrite: flags |= O_RDWR; break;
    default: flags |= O_RDONLY; break;
  }
  fd_ = ::open(fileName.c_str(), flags);
  if (fd_ >= 0) {
    struct stat st;
    // POSIX lets a folder be opened for reading, so it has to be turned away here. The descriptor
    // is closed by hand because the destructor does not run when a constructor throws.
    if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd_);
      fd_ = -1;
      // Set after close, which may itself change errno; the message below is made from it.
      errno = EISDIR;
    }
  }
  if (fd_ < 0)
    throw EFOpenError(Format(PlatformMessages::FOpenError, fileName, std::strerror(errno)));
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

// Repeats until count bytes have arrived, because read may return fewer. End of file and an error
// both end the loop and show up as a short count.
int64_t TFileStream::Read(void* buffer, int64_t count) {
  int64_t total = 0;
  auto* p = static_cast<uint8_t*>(buffer);
  while (total < count) {
    ssize_t n = ::read(fd_, p + total, static_cast<size_t>(count - total));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += n;
  }
  return total;
}

// Loops like Read, so a partial write is continued from where it stopped.
int64_t TFileStream::Write(const void* buffer, int64_t count) {
  int64_t total = 0;
  auto* p = static_cast<const uint8_t*>(buffer);
  while (total < count) {
    ssize_t n = ::write(fd_, p + total, static_cast<size_t>(count - total));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += n;
  }
  return total;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int whence = origin == soBeginning ? SEEK_SET : (origin == soCurrent ? SEEK_CUR : SEEK_END);
  off_t r = ::lseek(fd_, static_cast<off_t>(offset), whence);
  return r < 0 ? -1 : static_cast<int64_t>(r);
}

void TFileStream::SetSize(int64_t newSize) {
  if (::ftruncate(fd_, static_cast<off_t>(newSize)) != 0)
    throw EStreamError(Format("Cannot resize file \"%s\". %s", fileName_, std::strerror(errno)));
  // ftruncate does not move the file position; left beyond the end, the next write would leave a
  // gap of zeros.
  if (Position() > newSize) SetPosition(newSize);
}

// TByteReader

TByteReader::TByteReader(const void* data, size_t size, const char* message, Raiser raiser)
    : data_(static_cast<const uint8_t*>(data)), size_(data ? size : 0), message_(message),
      raiser_(raiser) {}

// The raiser may throw an exception type of its own. If it returns, EReadError follows, so Fail
// does not return and callers need no check after it.
void TByteReader::Fail() const {
  if (raiser_) raiser_(message_);
  throw EReadError(message_);
}

void TByteReader::Seek(size_t position) {
  // The position equal to size_ is allowed and means that nothing is left.
  if (position > size_) Fail();
  pos_ = position;
}

void TByteReader::Skip(size_t count) {
  Need(count);
  pos_ += count;
}

void TByteReader::Need(size_t count) const {
  // pos_ never exceeds size_, so the subtraction cannot wrap, whereas pos_ + count could overflow
  // for a huge count. With size 10 and position 8, a count of 3 fails because 3 > 2.
  if (count > size_ - pos_) Fail();
}

uint8_t TByteReader::U8() {
  Need(1);
  return data_[pos_++];
}

uint16_t TByteReader::U16() {
  Need(2);
  uint16_t v = GetLE16(data_ + pos_);
  pos_ += 2;
  return v;
}

uint32_t TByteReader::U32() {
  Need(4);
  uint32_t v = GetLE32(data_ + pos_);
  pos_ += 4;
  return v;
}

uint16_t TByteReader::U16BE() {
  Need(2);
  // Most significant byte first: 0x12 0x34 gives 0x1234.
  uint16_t v = static_cast<uint16_t>((data_[pos_] << 8) | data_[pos_ + 1]);
  pos_ += 2;
  return v;
}

uint32_t TByteReader::U32BE() {
  Need(4);
  const uint8_t* p = data_ + pos_;
  // Widened before shifting, since a byte from 0x80 up shifted by 24 would not fit a signed int.
  uint32_t v = (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
               (static_cast<uint32_t>(p[2]) << 8) | p[3];
  pos_ += 4;
  return v;
}

// Returns a pointer into the reader's own data, not a copy; it is valid as long as that memory is.
const uint8_t* TByteReader::Bytes(size_t count) {
  Need(count);
  const uint8_t* p = data_ + pos_;
  pos_ += count;
  return p;
}

// ---- saving through a temporary file ----

namespace {

// A write stream over a file descriptor it does not own, buffered; the first failed write is
// kept and every later one fails too.
class TDescriptorStream : public TStream {
public:
  // Write keeps the buffer within kBufferBytes, so this one reservation is enough.
  explicit TDescriptorStream(int fd) : fd_(fd) { buffer_.reserve(kBufferBytes); }

  int64_t Read(void* /*buffer*/, int64_t /*count*/) override { return 0; }

  // Returning count means the bytes were accepted, perhaps only into the buffer; a disk error can
  // surface in a later Write or Flush. With 60,000 bytes waiting, another 10,000 would pass
  // 65,536, so the buffer is flushed first.
  int64_t Write(const void* buffer, int64_t count) override {
    if (error_ != 0) return 0;
    if (count <= 0) return 0;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    const auto size = static_cast<size_t>(count);
    if (buffer_.size() + size > kBufferBytes) {
      if (!Flush()) return 0;
      // Blocks of a full buffer or more go straight to the file, after the flush above has kept
      // the order of the bytes.
      if (size >= kBufferBytes) {
        if (!WriteAll(bytes, size)) return 0;
        position_ += count;
        return count;
      }
    }
    buffer_.insert(buffer_.end(), bytes, bytes + size);
    position_ += count;
    return count;
  }

  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    // Asking for the position includes the buffered bytes and needs no flush.
    if (origin == soCurrent && offset == 0) return position_;
    // The buffered bytes belong at the old position, so they must be written before the descriptor
    // moves.
    if (!Flush()) return position_;
    const int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
    const off_t at = ::lseek(fd_, offset, whence);
    if (at >= 0) position_ = at;
    return position_;
  }

  // Writes the buffered bytes; false once a write has failed.
  bool Flush() {
    if (error_ == 0 && !buffer_.empty()) {
      WriteAll(buffer_.data(), buffer_.size());
      // Cleared after a failure too: error_ then blocks further writing, so the bytes would not be
      // tried again.
      buffer_.clear();
    }
    return error_ == 0;
  }

  int Error() const { return error_; }
  const char* ClassName() const override { return "TDescriptorStream"; }

private:
  static constexpr size_t kBufferBytes = size_t(1) << 16;

  bool WriteAll(const uint8_t* data, size_t size) {
    while (size > 0) {
      const ssize_t n = ::write(fd_, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // A write of 0 bytes sets no errno; treating it as a full disk ends a loop that might
        // otherwise not stop.
        error_ = n < 0 ? errno : ENOSPC;
        return false;
      }
      data += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }

  int fd_;
  int error_ = 0;
  int64_t position_ = 0;
  std::vector<uint8_t> buffer_;
};

// Names the path the caller asked for, not the temporary file.
[[noreturn]] void RaiseSaveError(const std::string& path, int error) {
  throw EFCreateError(Format(PlatformMessages::FCreateError, path, std::strerror(error)));
}

// Flushes the folder's entry for the renamed file, so that the rename itself can outlast a power
// failure.
void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // not every file system flushes folders; the rename has happened either way
  ::close(fd);
}

}  // namespace

void SaveStreamReplacing(const std::string& path, const std::function<void(TStream&)>& writer) {
  std::string target = path;
  struct stat lst {};
  // Follows a symbolic link so that the file it points to is replaced and the link stays. If the
  // link cannot be resolved, the rename replaces the link itself.
  if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  }
  const size_t slash = target.rfind('/');
  // The folder keeps its slash: "/a/b.ini" gives "/a/" and "b.ini". The temporary file goes in the
  // same folder because rename does not work across file systems.
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  if (base.empty()) RaiseSaveError(path, EISDIR);

  thread_local std::mt19937_64 random{std::random_device{}()};
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = folder + "." + base + "." + IntToHex(random() & 0xFFFFFFFFFFull, 10) + ".tmp";
    // O_EXCL makes open fail if the name is taken, so no existing file is overwritten; that case
    // alone is tried again with another name.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0 && errno != EEXIST) RaiseSaveError(path, errno);
  }
  if (fd < 0) RaiseSaveError(path, EEXIST);

  int error = 0;
  try {
    TDescriptorStream stream(fd);
    writer(stream);
    // Writes what is still buffered, and also catches an earlier failure that the writer did not
    // notice.
    if (!stream.Flush()) error = stream.Error();
  } catch (...) {
    ::close(fd);
    ::unlink(temp.c_str());
    // The writer's own exception reaches the caller; the target has not been touched at this
    // point.
    throw;
  }
  struct stat st {};
  // Carries over the permission bits of the file being replaced; a new file keeps those that 0666
  // and the umask gave it.
  if (error == 0 && ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
    ::fchmod(fd, st.st_mode & 07777);
  // Must come before the rename, or a crash could leave the target's name on a file whose contents
  // never reached the disk.
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  // Closes in any case, but an earlier error is the one reported.
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    RaiseSaveError(path, error);
  }
  SyncFolder(folder);
}

// Turns every exception into false, so the reason for a failure is not passed on.
bool SaveFileReplacing(const std::string& path, const void* data, size_t size) {
  try {
    SaveStreamReplacing(path, [&](TStream& stream) {
      stream.WriteBuffer(data, static_cast<int64_t>(size));
    });
    return true;
  } catch (...) {
    return false;
  }
}
