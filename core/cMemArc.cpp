// An archive over its own memory file.
#include "cMemArc.h"

// Passes reads, writes, seeks and length calls straight to memFile, which holds the one position
// they share.
cMemArc::cMemArc(const void *bytes, uint32_t count) : cVirtualArc(&memFile)
{
  memFile.Write(bytes, count);
  // Writing moved the position past the copied bytes; without the rewind the first Read would
  // start at their end.
  memFile.Seek(0, CVirtualFile::kSeekBegin);
}

bool cMemArc::Close()
{
  return memFile.Close();
}
bool cMemArc::OpenRead(const std::string &)
{
  return true;
}
bool cMemArc::OpenReadWrite(const std::string &)
{
  return true;
}
bool cMemArc::Create(const std::string &)
{
  return true;
}
uint32_t cMemArc::Length()
{
  return memFile.GetLength();
}
bool cMemArc::SetLength(uint32_t length)
{
  return memFile.SetLength(length);
}
bool cMemArc::Write(const void *bytes, uint32_t count)
{
  return memFile.Write(bytes, count);
}
bool cMemArc::Read(void *buffer, uint32_t count)
{
  // A short read answers false, even if some bytes reached the buffer.
  return memFile.Read(buffer, count) == count;
}
uint32_t cMemArc::Seek(int32_t offset, int origin)
{
  return memFile.Seek(offset, origin);
}
uint32_t cMemArc::Tell()
{
  return memFile.Tell();
}
