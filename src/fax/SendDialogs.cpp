#include "SendDialogs.h"

#include <utility>

namespace orv::fax {

namespace {
ISendDialogs* registered = nullptr;
}

ISendDialogs* SetSendDialogs(ISendDialogs* dialogs) noexcept
{
    return std::exchange(registered, dialogs);
}

ISendDialogs* SendDialogs() noexcept
{
    return registered;
}

} // namespace orv::fax
