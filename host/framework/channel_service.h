#pragma once
// The framework's channel service: the page fetches the bytes of a channel's byte message here.

#include <memory>

#include "host/framework/service.h"

namespace korvane::framework::detail {

std::unique_ptr<Service> make_channel_service();

}  // namespace korvane::framework::detail
