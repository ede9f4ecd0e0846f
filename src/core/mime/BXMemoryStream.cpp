/*
 * Holds a growing block of bytes with one position shared by reading and writing. Write(),
 * SetSize() and Clear() get or give back memory through setCapacity(), which changes neither size
 * nor position; its callers set those afterwards, so a failed allocation leaves the stream as it
 * was.
 */
#include "BXMemoryStream.h"

#include "FileHelpers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

[[noreturn]] void outOfMemory()
{
    throw EStreamError("Out of memory while expanding memory stream");
}

} // namespace

void TBXMemoryStream::setCapacity(std::size_t capacity)
{
    if (capacity > 0 && capacity != m_size) {
        // Rounding up would wrap around for a capacity this close to SIZE_MAX.
        if (capacity > SIZE_MAX - (GrowthStep - 1))
            outOfMemory();
        capacity = (capacity + GrowthStep - 1) / GrowthStep * GrowthStep;
    }
    if (capacity == m_capacity)
        return;
    if (capacity == 0) {
        m_memory.reset();
        m_capacity = 0;
        return;
    }
    char* grown = static_cast<char*>(std::realloc(m_memory.get(), capacity));
    if (grown == nullptr)
        outOfMemory();   // the old block is still ours and still held
    (void)m_memory.release();
    m_memory.reset(grown);
    m_capacity = capacity;
}

void TBXMemoryStream::SetSize(std::size_t size)
{
    setCapacity(size);
    m_size = size;
    m_position = std::min(m_position, m_size);
}

void TBXMemoryStream::Write(std::string_view bytes)
{
    if (bytes.empty())
        return;
    if (m_position > SIZE_MAX - bytes.size())
        outOfMemory();
    const std::size_t end = m_position + bytes.size();
    if (end > m_size) {
        // The capacity grows before m_size changes: setCapacity() skips the rounding when asked
        // for exactly m_size, and each append would then reallocate. Writing 70000 bytes to an
        // empty stream reserves 131072.
        if (end > m_capacity)
            setCapacity(end);
        m_size = end;
    }
    std::memcpy(m_memory.get() + m_position, bytes.data(), bytes.size());
    m_position = end;
}

std::size_t TBXMemoryStream::Read(char* buffer, std::size_t count)
{
    // The position may lie past the end, where the unsigned subtraction below would wrap.
    if (m_position >= m_size)
        return 0;
    const std::size_t n = std::min(count, m_size - m_position);
    std::memcpy(buffer, m_memory.get() + m_position, n);
    m_position += n;
    return n;
}

void TBXMemoryStream::Clear()
{
    setCapacity(0);
    m_size = 0;
    m_position = 0;
}

void TBXMemoryStream::LoadFromFile(const std::filesystem::path& file)
{
    // The file is read before the stream is touched, so a read that raises keeps the old contents.
    const AnsiString bytes = LoadStringFromFile(file);
    m_position = 0;
    SetSize(0);
    Write(bytes);
    // Write() left the position at the end; readers start from the first byte.
    m_position = 0;
}

void TBXMemoryStream::SaveToFile(const std::filesystem::path& file) const
{
    SaveStringToFile(Bytes(), file);
}
