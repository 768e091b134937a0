// component: qel_io
// Reads arbitrary bytes as an .ork file, and unpacks them again within a small budget. Nothing
// may crash or run past its bounds: a small budget bounds everything a zip or gzip unpacks, a
// document read is an `openrocket` root within the nesting and node limits, what the scan
// counted before parsing bounds the tree built, and the property accessors read any element
// without fault.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "qel_io/ork.hpp"
#include "qel_io/ork/value.hpp"

namespace {

using namespace qel_io::ork;

void check(bool ok) {
  if (!ok) std::abort();
}

constexpr std::uint64_t small_budget = 4096;

void read_properties(const document::Element& e, std::vector<warning::Warning>& warnings) {
  const value::Values v(e, "openrocket", warnings);
  v.overrides();
  v.count({"count", "number"});
  v.dimension({"length", "len"});
  v.flag({"flag"});
  v.word({"name"});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);

  // Plain XML is not unpacked, so only a zip's or a gzip's bytes count against the budget.
  auto small = container::unpack_within(bytes, small_budget);
  if (small && small->container != container::Container::Xml) {
    std::uint64_t total = small->text.size();
    for (const auto& a : small->attachments) total += a.bytes.size();
    check(total <= small_budget);
  }

  auto unpacked = container::unpack_within(bytes, container::budget);
  auto file = read(bytes);
  if (!file) return 0;
  check(unpacked.has_value());
  check(file->warnings.size() >= unpacked->warnings.size());
  check(std::equal(unpacked->warnings.begin(), unpacked->warnings.end(), file->warnings.begin()));
  const document::Element& root = file->value.document.root;
  check(root.name == "openrocket");
  const auto scanned = document::scan_markup(unpacked->text);
  const auto built = document::measure(root);
  check(built.deepest <= scanned.deepest && scanned.deepest <= document::nesting_limit);
  check(built.nodes <= scanned.nodes && scanned.nodes <= document::node_limit);

  std::vector<warning::Warning> warnings;
  read_properties(root, warnings);
  for (const auto& node : root.children) {
    if (const auto* c = std::get_if<document::Element>(&node.value)) read_properties(*c, warnings);
  }

  // The whole import never fails on a file that reads, and reads alike twice.
  const auto designed = design(file->value);
  check(design(file->value).value == designed.value);
  const auto summary = airframe_not_as_written(file->value);
  if (summary) check(!summary->empty());
  return 0;
}
