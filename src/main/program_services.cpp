/*
 * Builds a new list of the program's service objects on each call and hands the whole vector to
 * the caller. Each service is made by its own factory or builder and owned through a unique_ptr.
 */
#include "src/main/program_services.h"

#include "host/services/clipboard/clipboard_service.h"
#include "host/services/dialog/dialog_service.h"
#include "host/services/fs/fs_service.h"
#include "host/services/notification/notification_service.h"
#include "host/services/opener/opener_service.h"
#include "host/services/process/process_service.h"
#include "host/services/shell_open/shell_service.h"
#include "host/services/store/store_service.h"
#include "host/services/updater/updater_service.h"

namespace korvane::app {

std::vector<std::unique_ptr<framework::Service>> program_services() {
  std::vector<std::unique_ptr<framework::Service>> services;
  services.push_back(services::make_clipboard_service());
  // The opener is the only service given an option here: intercept_links set to true.
  services.push_back(services::make_opener_service({.intercept_links = true}));
  services.push_back(services::make_fs_service());
  services.push_back(services::make_dialog_service());
  services.push_back(services::make_shell_service());
  // The store comes from a builder with none of its settings changed.
  services.push_back(services::StoreServiceBuilder{}.build());
  services.push_back(services::make_notification_service());
  services.push_back(updater::make_updater_service());
  services.push_back(services::make_process_service());
  return services;
}

}  // namespace korvane::app
