#pragma once

// A flag set for a scope: it gets its old value back on every way out, exceptions included.
// For a "running" or "loading" mark that refuses re-entry; other temporary state uses qScopeGuard.

namespace orv {

class ScopedFlag {
public:
    explicit ScopedFlag(bool& flag, bool value = true) noexcept : m_flag(flag), m_old(flag) { m_flag = value; }
    ~ScopedFlag() { m_flag = m_old; }
    ScopedFlag(const ScopedFlag&) = delete;
    ScopedFlag& operator=(const ScopedFlag&) = delete;

private:
    bool& m_flag;
    bool m_old;
};

} // namespace orv
