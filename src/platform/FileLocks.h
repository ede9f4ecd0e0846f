#pragma once

#include <cstdint>

// Byte-range locks shared with Windows workstations (directly, or over SMB mounts that pass the locks
// through). Backed by open-file-description locks, which conflict between descriptors even inside
// one process, as Windows locks conflict between handles. A second lock on a range already held
// through the same descriptor is refused too, as Windows refuses it; that part is recorded here,
// since the system merges such locks silently.
namespace orv::filelock {

// Takes an exclusive lock on [offset, offset + length) without waiting. False when another holder
// has any byte of it; raises EOrvanto "Errore di sistema durante LockFile." on other failures.
[[nodiscard]] bool tryLock(int fd, std::uint64_t offset, std::uint64_t length);

// Releases exactly a range taken by tryLock through the same descriptor; raises EOrvanto
// "Errore di sistema durante UnlockFile" when no such lock is held or the system refuses.
void unlock(int fd, std::uint64_t offset, std::uint64_t length);

// Whether this process holds [offset, offset + length) through `fd` (exactly that range).
[[nodiscard]] bool isHeld(int fd, std::uint64_t offset, std::uint64_t length);

// Drops what is recorded for a descriptor about to be closed (closing releases its locks).
void forgetDescriptor(int fd) noexcept;

} // namespace orv::filelock
