/*
 * Upgrades a parsed 0.1 document in place so it can be read as the current version. migrate runs a
 * single step, source_files, which renames "attachments" to "source_files". For a source converted
 * from an OpenRocket file, that step also derives airframe_not_as_written from the left_out
 * records of the motor configurations, through airframe_finding. Only the keys that changed are
 * touched. "version" is rewritten only after the step succeeds.
 */
#include "qel_format/migrate.hpp"

#include <optional>
#include <string_view>

namespace qel_format::migrate {

namespace {

using qel_json::Value;
using qel_json::value::Object;

// The text the OpenRocket reader puts before its reasons in a configuration left out for
// its airframe.
constexpr std::string_view airframe_prefix = "the airframe was not read exactly as written: ";

// Written only when no configuration flies and none gives an airframe reason.
constexpr std::string_view unknown_airframe =
    "unknown: the document is from version 0.1 of the format, which didn't record it, and none of its motor "
    "configurations shows it; convert the .ork again to find out";

bool is_string(const Value* v, std::string_view text) {
  const std::string* s = v ? v->as_string() : nullptr;
  return s && *s == text;
}

// What the kept motor configurations say of the airframe: the reason given by the first
// configuration left out for it (none when that one carries no message), and whether any
// configuration flies.
struct AirframeFinding {
  std::optional<std::string> reason;
  bool some_flown = false;
};

// A missing or wrongly typed key anywhere along motors.configurations yields an empty finding
// rather than an error; the typed reading that follows reports such faults.
AirframeFinding airframe_finding(const Object& document) {
  AirframeFinding out;
  const Value* motors = document.find("motors");
  const Object* motors_object = motors ? motors->as_object() : nullptr;
  const Value* configurations = motors_object ? motors_object->find("configurations") : nullptr;
  const auto* list = configurations ? configurations->as_array() : nullptr;
  if (!list) return out;
  bool decided = false;
  for (const Value& configuration : *list) {
    const Object* c = configuration.as_object();
    const Value* left_out = c ? c->find("left_out") : nullptr;
    // A configuration with no left_out, or a null one, counts as flown.
    if (!left_out || left_out->is_null()) {
      out.some_flown = true;
      continue;
    }
    const Object* l = left_out->as_object();
    const Value* why = l ? l->find("why") : nullptr;
    // A configuration left out only because separation is not flown still flies the airframe.
    if (is_string(why, "separation_not_flown")) out.some_flown = true;
    // Only the first airframe_not_as_written configuration decides the reason. If that first one
    // has no message and a later one has, reason stays empty.
    if (decided || !is_string(why, "airframe_not_as_written")) continue;
    decided = true;
    const Value* message = l->find("message");
    if (const std::string* text = message ? message->as_string() : nullptr) {
      std::string_view reason = *text;
      // A message "the airframe was not read exactly as written: x" is stored as "x"; a message
      // without that prefix is kept whole.
      if (reason.starts_with(airframe_prefix)) reason.remove_prefix(airframe_prefix.size());
      out.reason = std::string(reason);
    }
  }
  return out;
}

}  // namespace

std::expected<void, std::string> source_files(Object& document) {
  // A document claiming 0.1 must not already carry a key that only 0.2 defines.
  if (document.find("source_files"))
    return std::unexpected("it has a \"source_files\", which 0.1 doesn't define");
  auto attachments = document.remove("attachments");
  if (!attachments) return std::unexpected("it has no \"attachments\"");
  document.insert_or_assign("source_files", std::move(*attachments));

  Value* provenance = document.find("provenance");
  Object* p = provenance ? provenance->as_object() : nullptr;
  Value* source = p ? p->find("source") : nullptr;
  Object* s = source ? source->as_object() : nullptr;
  // Without a source object there is nothing to derive, so the rename alone completes the step.
  if (!s) return {};
  if (s->find("airframe_not_as_written"))
    return std::unexpected("its source has an \"airframe_not_as_written\", which 0.1 doesn't define");
  if (!is_string(s->find("format"), "ork")) return {};
  auto finding = airframe_finding(document);
  // A found reason wins. Without one, the unknown note is written only when no configuration
  // flies; when some configuration flies, the field stays absent.
  if (finding.reason)
    s->insert_or_assign("airframe_not_as_written", Value::string(std::move(*finding.reason)));
  else if (!finding.some_flown)
    s->insert_or_assign("airframe_not_as_written", Value::string(std::string(unknown_airframe)));
  return {};
}

std::expected<void, std::string> migrate(Object& document, Version from) {
  // Any version other than the oldest migrated one is returned untouched.
  if (from != oldest_migrated_version) return {};
  auto step = source_files(document);
  if (!step) return std::unexpected("as a " + from.to_string() + " document, " + step.error());
  document.insert_or_assign("version", Value::string(reader_version.to_string()));
  return {};
}

}  // namespace qel_format::migrate
