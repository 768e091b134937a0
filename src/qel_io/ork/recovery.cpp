#include "qel_io/ork/recovery.hpp"

namespace qel_io::ork::recovery {

const EventSetting<DeployEvent>& RecoveryDevice::deployment_in(std::string_view configuration) const {
  if (auto it = configurations.find(configuration); it != configurations.end()) return it->second;
  return deployment;
}

}  // namespace qel_io::ork::recovery
