#include "qel_format/document.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "qel_format/message.hpp"
#include "qel_text/base64.hpp"

namespace qel_format {

namespace {

FormatError invalid(std::string text) { return FormatError::Invalid{std::move(text)}; }

bool is_sha256(std::string_view text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// A .ork holds its design as "rocket.ork" beside its other entries, which are files.
bool fits_beside_the_design(std::string_view name) {
  return !name.empty() && name != "rocket.ork" && !name.ends_with('/') && !name.ends_with('\\');
}

}  // namespace

std::expected<std::vector<std::byte>, FormatError> SourceFile::bytes() const {
  if (const auto* text = std::get_if<Content::Text>(&content.value)) {
    const auto* data = reinterpret_cast<const std::byte*>(text->text.data());
    return std::vector<std::byte>(data, data + text->text.size());
  }
  auto decoded = qel_text::base64::decode(std::get<Content::Base64>(content.value).base64);
  if (!decoded)
    return std::unexpected(invalid("source file " + quoted_shortened(name) + ": " + decoded.error()));
  return std::move(*decoded);
}

std::expected<void, FormatError> DesignFile::check() const {
  if (provenance.source && !is_sha256(provenance.source->sha256))
    return std::unexpected(invalid("provenance.source.sha256 is " +
                                   quoted_shortened(provenance.source->sha256) +
                                   ", not 64 lowercase hexadecimal digits"));

  std::unordered_set<std::string_view> names;
  names.reserve(source_files.size());
  for (const auto& file : source_files) {
    auto bytes = file.bytes();
    if (!bytes) return std::unexpected(std::move(bytes).error());
    if (!names.insert(file.name).second)
      return std::unexpected(invalid("two source files are named " + quoted_shortened(file.name)));
    // Names such as "../x", "/x" or ones holding NUL pass here: nothing writes these files
    // and the design record drops them. Whatever writes them out must vet each name first,
    // as the container reader does its entries'.
    if (!fits_beside_the_design(file.name))
      return std::unexpected(invalid("a source file is named " + quoted_shortened(file.name) +
                                     ", which a .ork can't hold besides its design"));
  }

  for (const auto& configuration : motors.configurations)
    for (const auto& motor : configuration.motors)
      if (const auto* embedded = std::get_if<qel_io::ork::motors::Curve::Embedded>(&motor.curve.value);
          embedded && !names.contains(embedded->entry))
        return std::unexpected(invalid("a motor's curve is embedded as " + quoted_shortened(embedded->entry) +
                                       ", which the source files don't hold"));

  // A kept configuration is chosen by its id and names its mounts by component: two under one
  // id, or a mount that is no component, would fly a record other than the one asked for.
  std::unordered_set<std::string_view> components;
  std::vector<const std::vector<qel_design::tree::Component>*> pending;
  for (const auto& stage : rocket.stages) pending.push_back(&stage.components);
  while (!pending.empty()) {
    const auto* list = pending.back();
    pending.pop_back();
    for (const auto& component : *list) {
      components.insert(component.id);
      pending.push_back(&component.children);
    }
  }
  std::unordered_set<std::string_view> ids;
  ids.reserve(motors.configurations.size());
  for (const auto& configuration : motors.configurations) {
    if (!ids.insert(configuration.id).second)
      return std::unexpected(
          invalid("two kept motor configurations have the id " + quoted_shortened(configuration.id)));
    for (const auto& motor : configuration.motors)
      if (!components.contains(motor.mount))
        return std::unexpected(invalid("a motor of the kept configuration " +
                                       quoted_shortened(configuration.id) + " is mounted in " +
                                       quoted_shortened(motor.mount) + ", which the rocket doesn't hold"));
  }
  return {};
}

qel_io::ork::Design DesignFile::design() const& {
  return {rocket, motors, recovery, simulations, extensions};
}

qel_io::ork::Design DesignFile::design() && {
  return {std::move(rocket), std::move(motors), std::move(recovery), std::move(simulations),
          std::move(extensions)};
}

}  // namespace qel_format
