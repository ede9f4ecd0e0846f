#pragma once

#include "Errors.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>

// One open file of an xBase table (.DBF, .FPT or .CDX): reads and writes at absolute offsets that
// always move the full count, and the byte-range locks the tables are shared with. Move-only; the
// descriptor is closed only here.
class KtFile {
public:
    enum class Mode { OpenExisting, Create };
    // Open-failure codes, kept from the system the archives are shared with: callers tell a file
    // that is merely busy or denied (-61) from one that is missing (-64) and so on.
    static constexpr int errNotFound = -64;
    static constexpr int errTooManyFiles = -63;
    static constexpr int errDenied = -61;
    static constexpr int errDiskFull = -120;
    static constexpr int errOther = -60;

    KtFile() = default;
    ~KtFile();
    KtFile(KtFile&& other) noexcept;
    KtFile& operator=(KtFile&& other) noexcept;
    KtFile(const KtFile&) = delete;
    KtFile& operator=(const KtFile&) = delete;

    // 0 on success, else one of the codes above; the file stays closed on failure.
    [[nodiscard]] int open(const std::filesystem::path& file, Mode mode = Mode::OpenExisting);
    [[nodiscard]] bool isOpen() const { return m_fd >= 0; }
    [[nodiscard]] int descriptor() const { return m_fd; }
    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

    // Exactly `count` bytes or an EOrvanto: a short read (end of file) is a failure like any other.
    void readAt(std::uint64_t offset, void* buffer, std::size_t count) const;
    // Up to `count` bytes; fewer only at the end of the file.
    [[nodiscard]] std::size_t readSomeAt(std::uint64_t offset, void* buffer, std::size_t count) const;
    void writeAt(std::uint64_t offset, const void* buffer, std::size_t count) const;
    [[nodiscard]] std::uint64_t size() const;
    void flush() const;
    // Releases the descriptor with its locks; raises when the system reports a failure.
    void close();

    // Maps an errno value of open() to the codes above.
    [[nodiscard]] static int openErrorCode(int error);

private:
    int m_fd = -1;
    std::filesystem::path m_path;
};
