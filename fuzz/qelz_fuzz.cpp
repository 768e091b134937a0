// component: qel_format
// Reads any bytes as a design container within 4 MiB. Any bytes end in a design or one error,
// never a crash; what is read stays within the limit, and every attachment's name passes the
// name checks again and is no folder's entry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "qel_format/container.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

constexpr std::uint64_t limit = 4 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qel_format::container;
  const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
  auto opened = read_within(bytes, limit);
  if (!opened) {
    check(!opened.error().to_string().empty());
    return 0;
  }
  std::uint64_t total = 0;
  std::vector<std::string> names;
  for (const Entry& e : opened->container.attachments) {
    total += e.bytes.size();
    check(e.name != design_entry && !e.name.ends_with('/') && check_name(e.name).has_value());
    names.push_back(e.name);
  }
  check(total <= limit);
  check(check_names(names).has_value());
  return 0;
}
