#pragma once

#include <memory>
#include <string>
#include <string_view>

struct tiff;

// One libtiff handle over bytes in memory, for reading held bytes or for writing new ones. libtiff's
// messages stay with the handle (lastError) and never reach the terminal.
namespace orv::fax::tiffmem {

class TiffMemory {
public:
    // A reader over `bytes`, which must outlive the handle. Null when libtiff does not take the
    // bytes as a TIFF (not one, or its first directory is damaged).
    [[nodiscard]] static std::unique_ptr<TiffMemory> openForReading(std::string_view bytes);
    // A writer into a growing buffer; finish() closes it and hands the bytes over.
    [[nodiscard]] static std::unique_ptr<TiffMemory> openForWriting();
    ~TiffMemory();
    TiffMemory(const TiffMemory&) = delete;
    TiffMemory& operator=(const TiffMemory&) = delete;

    [[nodiscard]] tiff* handle() const noexcept { return m_tif; }
    // Closes a writer (flushing the last directory) and returns what it wrote; empty on failure.
    [[nodiscard]] std::string finish();
    [[nodiscard]] const std::string& lastError() const noexcept;

    struct State;

private:
    explicit TiffMemory(std::unique_ptr<State> state);
    static std::unique_ptr<TiffMemory> open(std::unique_ptr<State> state);

    std::unique_ptr<State> m_state;
    tiff* m_tif = nullptr;
};

} // namespace orv::fax::tiffmem
