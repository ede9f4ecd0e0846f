/*
 * Takes from root the two capabilities that open files against their modes, for the calling thread
 * within a scope or for a child across exec, and makes files of mode 0.
 */
#include "FileModes.h"

#include "TempHome.h"

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace orv::test {
namespace {

// Capabilities 1 and 2 give the mask 6, which lies within data[0], the word for capabilities 0 to
// 31.
constexpr unsigned overrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

struct Capabilities {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};

    bool read() { return ::syscall(SYS_capget, &header, data) == 0; }
    bool write() { return ::syscall(SYS_capset, &header, data) == 0; }
};

} // namespace

ScopedFileModesBind::ScopedFileModesBind()
{
    Capabilities caps;
    if (!caps.read() || (caps.data[0].effective & overrides) == 0)
        return;
    m_effective = caps.data[0].effective;
    // The permitted set keeps both, which is what allows the destructor to raise them again.
    caps.data[0].effective &= ~overrides;
    m_lowered = caps.write();
}

ScopedFileModesBind::~ScopedFileModesBind()
{
    Capabilities caps;
    if (!m_lowered || !caps.read())
        return;
    caps.data[0].effective = m_effective;
    (void)caps.write();
}

void bindFileModesInChild() noexcept
{
    // Root's program gets every capability of the bounding set, and those it inherits, back at
    // exec: both lose the two.
    (void)::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
    (void)::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
    Capabilities caps;
    if (caps.read()) {
        caps.data[0].inheritable &= ~overrides;
        (void)caps.write();
    }
}

void writeUnreadableFile(const std::filesystem::path& file, const std::string& bytes)
{
    // The bytes go in first, since mode 0 would refuse an ordinary user's write.
    writeFile(file, bytes);
    std::filesystem::permissions(file, std::filesystem::perms::none);
}

} // namespace orv::test
