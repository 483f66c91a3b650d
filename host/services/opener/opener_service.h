#pragma once
// The program's opener service ("opener"): opens addresses and files with the desktop's default
// applications, shows a file in the file manager, and (optionally) sends clicked outside links
// there instead of into the web view.

#include <memory>

namespace korvane::framework {
class Service;
}

namespace korvane::services {

struct OpenerOptions {
  // Adds a script to every page: a link with target "_blank", or any link clicked with Ctrl or
  // Shift, whose scheme is http:, https:, mailto: or tel: goes to "plugin:opener|open_url".
  bool intercept_links = false;
};

std::unique_ptr<framework::Service> make_opener_service(OpenerOptions options = {});

}  // namespace korvane::services
