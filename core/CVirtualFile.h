// Random-access file interface under every archive: a file on disk (cFile) or a buffer in memory (CMemFile).
#pragma once

#include <cstdint>
#include <string>

class CVirtualFile {
public:
  // Access masks of Open/Create (the Windows values, kept because callers pass them through).
  static constexpr uint32_t kGenericRead = 0x80000000u;
  static constexpr uint32_t kGenericWrite = 0x40000000u;

  // Seek origins.
  static constexpr int kSeekBegin = 0;
  static constexpr int kSeekCurrent = 1;
  static constexpr int kSeekEnd = 2;
  // What Seek answers when it cannot move (bad origin, a negative or unreachable position);
  // the position is then unchanged.
  static constexpr uint32_t kSeekError = 0xFFFFFFFFu;

  CVirtualFile() = default;
  CVirtualFile(const CVirtualFile &) = delete;
  CVirtualFile &operator=(const CVirtualFile &) = delete;
  virtual ~CVirtualFile() = default;

  virtual uint32_t Tell() = 0;
  virtual std::string GetFileName() const = 0;
  virtual int Open(const std::string &name, uint32_t access) = 0;   // 1 on success, 0 on failure
  virtual int Create(const std::string &name, uint32_t access) = 0; // 1 on success, 0 on failure
  virtual bool IsOpen() const = 0;
  virtual uint32_t Seek(int32_t offset, int origin) = 0; // new position or kSeekError
  virtual uint32_t GetLength() = 0;
  virtual bool SetLength(uint32_t length) = 0;
  virtual bool SetEnd() = 0;                               // the file ends at the position
  virtual uint32_t Read(void *buffer, uint32_t count) = 0; // bytes read (0 at the end or on error)
  virtual bool Write(const void *bytes, uint32_t count) = 0;
  virtual bool Lock(uint32_t offset, uint32_t count) = 0;
  virtual bool Unlock(uint32_t offset, uint32_t count) = 0;
  virtual bool Flush() = 0;
  // Answers false when an earlier write that was not yet reported failed (cFile); the file is closed anyway.
  virtual bool Close() = 0;
  // False when GetLength cannot tell where the data ends (a pipe); archives then cannot check
  // stored counts against the bytes left.
  virtual bool LengthKnown() { return true; }
};
