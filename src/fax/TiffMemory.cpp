/*
 * Runs libtiff over bytes in memory instead of a file. A State holds the buffer, the position and
 * the last error, and its address is the client handle that libtiff passes back to the callbacks
 * and to the per-handle message handlers. A reader looks into the caller's bytes without owning
 * them, while a writer grows a string of its own that finish() moves out once the handle is
 * closed. Closing can still write through the callbacks, so the State has to outlive the TIFF
 * handle.
 */
#include "TiffMemory.h"

#include <QLoggingCategory>

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace orv::fax::tiffmem {

// Only one of the two buffers is in use, as `writing` tells; contents() picks it. `pos` may lie
// beyond the end after a seek.
struct TiffMemory::State {
    std::string_view input; // reader
    std::string output;     // writer
    bool writing = false;
    std::uint64_t pos = 0;
    std::string lastError;
};

namespace {

Q_LOGGING_CATEGORY(lcTiff, "orv.fax.tiff", QtWarningMsg)

// libtiff refuses single allocations above this; a legal fax page needs a small part of it.
constexpr tmsize_t maxSingleAllocation = tmsize_t{256} * 1024 * 1024;

std::string formatMessage(const char* module, const char* fmt, va_list ap)
{
    char buffer[512];
    // Cuts a message at 511 characters and always ends it with a null.
    std::vsnprintf(buffer, sizeof buffer, fmt, ap);
    std::string text = module != nullptr ? std::string(module) + ": " : std::string();
    return text + buffer;
}

int onError(TIFF*, void* user, const char* module, const char* fmt, va_list ap)
{
    auto* state = static_cast<TiffMemory::State*>(user);
    // Keeps the latest error only. A writer that has recorded one gets nothing from finish(), even
    // if libtiff carried on; warnings leave this field alone.
    state->lastError = formatMessage(module, fmt, ap);
    qCDebug(lcTiff, "%s", state->lastError.c_str());
    return 1; // handled: libtiff must not print it too
}

int onWarning(TIFF*, void*, const char* module, const char* fmt, va_list ap)
{
    qCDebug(lcTiff, "%s", formatMessage(module, fmt, ap).c_str());
    return 1;
}

void onGlobalMessage(const char* module, const char* fmt, va_list ap)
{
    qCDebug(lcTiff, "%s", formatMessage(module, fmt, ap).c_str());
}

// A few paths inside libtiff still report through the process-wide handlers, whose default prints
// on stderr; ours are the only libtiff users of the process, so those go to the log category too.
void silenceGlobalHandlers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(onGlobalMessage);
        TIFFSetWarningHandler(onGlobalMessage);
    });
}

std::string_view contents(const TiffMemory::State* s)
{
    return s->writing ? std::string_view(s->output) : s->input;
}

tmsize_t readProc(thandle_t h, void* buf, tmsize_t size)
{
    auto* s = static_cast<TiffMemory::State*>(h);
    const std::string_view data = contents(s);
    // Also keeps the subtraction below from wrapping when a seek went past the end.
    if (size < 0 || s->pos >= data.size())
        return 0;
    const auto n = std::min<std::uint64_t>(static_cast<std::uint64_t>(size), data.size() - s->pos);
    std::memcpy(buf, data.data() + s->pos, n);
    s->pos += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t writeProc(thandle_t h, void* buf, tmsize_t size)
{
    auto* s = static_cast<TiffMemory::State*>(h);
    if (!s->writing || size < 0)
        return -1;
    // Classic TIFF addresses 4 GiB; a fax file never comes near it, so more is a fault.
    constexpr std::uint64_t ceiling = std::uint64_t{1} << 32;
    const auto n = static_cast<std::uint64_t>(size);
    // `n` is tested first so that `ceiling - n` cannot wrap.
    if (n > ceiling || s->pos > ceiling - n)
        return -1;
    // Grows only: rewriting earlier bytes keeps what follows them. A write beyond the end fills
    // the gap with zeros: 4 bytes at position 10 of an 8-byte buffer make 14, with bytes 8 and 9
    // zero.
    if (s->pos + n > s->output.size())
        s->output.resize(s->pos + n);
    std::memcpy(s->output.data() + s->pos, buf, n);
    s->pos += n;
    return size;
}

toff_t seekProc(thandle_t h, toff_t off, int whence)
{
    auto* s = static_cast<TiffMemory::State*>(h);
    const std::uint64_t size = contents(s).size();
    std::uint64_t base = 0;
    switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = s->pos; break;
    case SEEK_END: base = size; break;
    default: return static_cast<toff_t>(-1);
    }
    // Offsets are unsigned here; libtiff passes negative relative moves as wrapped values.
    const std::uint64_t target = base + off;
    // Unsigned addition undoes the wrapping: from 100, a move of -10 lands on 90. A move to before
    // the start comes out huge and is refused here, with the position unchanged.
    if (target > (std::uint64_t{1} << 40))
        return static_cast<toff_t>(-1);
    s->pos = target;
    return target;
}

// Nothing to close: TiffMemory, not libtiff, frees the State.
int closeProc(thandle_t) { return 0; }

toff_t sizeProc(thandle_t h)
{
    return contents(static_cast<TiffMemory::State*>(h)).size();
}

// Readers see the bytes in place, so strips are decoded without a copy.
int mapProc(thandle_t h, void** base, toff_t* size)
{
    auto* s = static_cast<TiffMemory::State*>(h);
    // A writer's buffer can move whenever it grows, so it is never mapped; libtiff then goes
    // through readProc.
    if (s->writing)
        return 0;
    *base = const_cast<char*>(s->input.data());
    *size = s->input.size();
    return 1;
}

void unmapProc(thandle_t, void*, toff_t) {}

struct OptionsFree {
    void operator()(TIFFOpenOptions* o) const noexcept { TIFFOpenOptionsFree(o); }
};

TIFF* openHandle(TiffMemory::State* state, const char* mode)
{
    silenceGlobalHandlers();
    // Needed only during the open call, which copies the settings into the handle.
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), maxSingleAllocation);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), onError, state);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), onWarning, state);
    return TIFFClientOpenExt("memory", mode, state, readProc, writeProc, seekProc, closeProc, sizeProc,
                             mapProc, unmapProc, options.get());
}

} // namespace

TiffMemory::TiffMemory(std::unique_ptr<State> state) : m_state(std::move(state)) {}

TiffMemory::~TiffMemory()
{
    // Runs before m_state is destroyed, so what libtiff still writes on closing has a buffer to go
    // to.
    if (m_tif != nullptr)
        TIFFClose(m_tif);
}

std::unique_ptr<TiffMemory> TiffMemory::open(std::unique_ptr<State> state)
{
    const bool writing = state->writing;
    std::unique_ptr<TiffMemory> mem(new TiffMemory(std::move(state)));
    mem->m_tif = openHandle(mem->m_state.get(), writing ? "w" : "r");
    // The error text is lost with the object here; only the log category has seen it.
    if (mem->m_tif == nullptr)
        return nullptr;
    return mem;
}

std::unique_ptr<TiffMemory> TiffMemory::openForReading(std::string_view bytes)
{
    auto state = std::make_unique<State>();
    state->input = bytes;
    return open(std::move(state));
}

std::unique_ptr<TiffMemory> TiffMemory::openForWriting()
{
    auto state = std::make_unique<State>();
    state->writing = true;
    return open(std::move(state));
}

std::string TiffMemory::finish()
{
    if (m_tif == nullptr || !m_state->writing)
        return {};
    // TIFFClose returns no result, so the flush is done apart to learn whether the last directory
    // was written. Errors raised while closing show up in lastError.
    const int flushed = TIFFFlush(m_tif);
    TIFFClose(m_tif);
    // Keeps the destructor from closing again and makes a second finish() return empty.
    m_tif = nullptr;
    if (flushed != 1 || !m_state->lastError.empty())
        return {};
    return std::move(m_state->output);
}

const std::string& TiffMemory::lastError() const noexcept
{
    return m_state->lastError;
}

} // namespace orv::fax::tiffmem
