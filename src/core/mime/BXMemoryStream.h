#pragma once

#include "Errors.h"

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>

// The memory of a stream could not be had.
class EStreamError : public EOrvanto {
public:
    using EOrvanto::EOrvanto;
};

// A stream of bytes held in memory (the decoded data of a message part). Its memory grows in steps
// of 64 KiB, so that data arriving line by line does not reallocate at every line.
class TBXMemoryStream {
public:
    static constexpr std::size_t GrowthStep = 65536;

    TBXMemoryStream() = default;
    TBXMemoryStream(const TBXMemoryStream&) = delete;
    TBXMemoryStream& operator=(const TBXMemoryStream&) = delete;

    // Writes at the position, growing the stream as needed; the position moves past the bytes.
    // Raises EStreamError "Out of memory while expanding memory stream" when memory runs out.
    void Write(std::string_view bytes);
    // Reads up to `count` bytes from the position into `buffer`; the number read.
    std::size_t Read(char* buffer, std::size_t count);

    [[nodiscard]] std::size_t Size() const { return m_size; }
    // A larger size adds undefined bytes; a position past the new end moves to the end.
    void SetSize(std::size_t size);
    [[nodiscard]] std::size_t Position() const { return m_position; }
    // Past the end is allowed: the next write fills the gap with undefined bytes.
    void SetPosition(std::size_t position) { m_position = position; }
    [[nodiscard]] std::size_t Capacity() const { return m_capacity; }
    // Empties the stream and frees its memory.
    void Clear();

    // The bytes of the stream.
    [[nodiscard]] std::string_view Bytes() const { return {m_memory.get(), m_size}; }
    [[nodiscard]] const char* Memory() const { return m_memory.get(); }

    // The stream becomes the file's bytes, position 0; raises EOrvanto when it cannot be read.
    void LoadFromFile(const std::filesystem::path& file);
    // The bytes go to a new or truncated file; raises EOrvanto when it cannot be written.
    void SaveToFile(const std::filesystem::path& file) const;

private:
    // A capacity above zero that differs from the size is rounded up to the growth step; zero frees
    // the memory; an unchanged capacity keeps it.
    void setCapacity(std::size_t capacity);

    struct Free {
        void operator()(char* p) const noexcept { std::free(p); }
    };
    std::unique_ptr<char, Free> m_memory;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
    std::size_t m_position = 0;
};
