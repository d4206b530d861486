#include "MessageThreadPoller.h"

namespace Olvrin::rt
{
MessageThreadPoller::MessageThreadPoller (std::function<void()> callbackToRun)
    : callback (std::move (callbackToRun))
{
    jassert (callback != nullptr);
}

MessageThreadPoller::~MessageThreadPoller()
{
    stopTimer();
    pending.store (false, std::memory_order_release);
    callback = nullptr;
}

void MessageThreadPoller::start()
{
    startTimer (16);
}

void MessageThreadPoller::stop()
{
    stopTimer();
    pending.store (false, std::memory_order_release);
}

void MessageThreadPoller::timerCallback()
{
    if (pending.exchange (false, std::memory_order_acq_rel) && callback != nullptr)
        callback();
}
} // namespace Olvrin::rt
