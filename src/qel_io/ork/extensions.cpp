#include "qel_io/ork/extensions.hpp"

#include <cstddef>
#include <map>
#include <string_view>

#include "qel_text/unicode.hpp"

namespace qel_io::ork::extensions {

namespace {

using document::Element;

// Indices of children by tag or key, local to one element's children.
class Counter {
 public:
  std::size_t next(std::string_view key) {
    auto it = counts_.find(key);
    if (it == counts_.end()) it = counts_.emplace(std::string(key), 0).first;
    return it->second++;
  }

 private:
  std::map<std::string, std::size_t, std::less<>> counts_;
};

using component::detail::child_at;
using component::detail::for_each_element;

// Whether the first `subcomponents` of `x` is walked as components, by `parts`.
enum class Holder { components, other };

void walk_unasked(const Element& x, const std::string& at, const reads::ReadSet& set,
                  OpenRocketExtension& out, Holder holder) {
  keep_attributes(x, at, set, out);
  Counter counter;
  bool components_seen = false;
  for_each_element(x, [&](const Element& e, std::size_t) {
    std::string key = e.name;
    for (const auto& a : e.attributes) {
      if (a[0] == "configid") {
        key = configuration_key(e.name, qel_text::unicode::trim_white_space(a[1]));
        break;
      }
    }
    const std::string b = child_at(at, "@" + key, counter.next(key));
    // Under a component every `subcomponents` but the first holds no parts: kept whole.
    const bool holds_parts = holder == Holder::components && e.name == "subcomponents";
    if (holds_parts && !components_seen) {
      // Its children are `parts`' business; its own attributes are not.
      components_seen = true;
      keep_attributes(e, b, set, out);
    } else if (!holds_parts && reads::asked(set, x, e.name)) {
      walk_unasked(e, b, set, out, Holder::other);
    } else {
      out.tags.push_back(Kept{b, e});
    }
  });
}

void components_under(const Element& holder, const std::string& at,
                      const component::Locations& part_locations, const reads::ReadSet& set,
                      OpenRocketExtension& out) {
  const Element* subcomponents = holder.child("subcomponents");
  if (subcomponents == nullptr) return;
  for_each_element(*subcomponents, [&](const Element& s, std::size_t k) {
    parts(s, child_at(at, s.name, k), part_locations, set, out);
  });
}

}  // namespace

std::string configuration_key(std::string_view tag, std::string_view id) {
  if (id.empty() || id.find_first_of("()/[]") != std::string_view::npos) return std::string(tag);
  return std::string(tag) + "(" + std::string(id) + ")";
}

void keep_attributes(const Element& x, const std::string& at, const reads::ReadSet& set,
                     OpenRocketExtension& out) {
  for (const auto& a : x.attributes) {
    if (!reads::asked(set, x, "@" + a[0])) out.attributes.push_back(KeptAttribute{at, a[0], a[1]});
  }
}

void unasked(const Element& x, const std::string& at, const reads::ReadSet& set, OpenRocketExtension& out) {
  walk_unasked(x, at, set, out, Holder::other);
}

void parts(const Element& p, const std::string& at, const component::Locations& part_locations,
           const reads::ReadSet& set, OpenRocketExtension& out) {
  if (!part_locations.contains(at)) {
    out.parts.push_back(Kept{at, p});
    return;
  }
  walk_unasked(p, at, set, out, Holder::components);
  components_under(p, at, part_locations, set, out);
}

OpenRocketExtension read(const Element& root, const component::Locations& part_locations,
                         const reads::ReadSet& set) {
  OpenRocketExtension out;
  // The root's version and creator are the document's own; anything else it carries is kept.
  bool version_seen = false;
  bool creator_seen = false;
  for (const auto& a : root.attributes) {
    if (a[0] == "version" && !version_seen) {
      version_seen = true;
    } else if (a[0] == "creator" && !creator_seen) {
      creator_seen = true;
    } else {
      out.attributes.push_back(KeptAttribute{"openrocket", a[0], a[1]});
    }
  }
  Counter counter;
  bool rocket_seen = false;
  bool simulations_seen = false;
  for_each_element(root, [&](const Element& c, std::size_t) {
    const std::size_t i = counter.next(c.name);
    if (c.name == "rocket" && !rocket_seen) {
      rocket_seen = true;
      const std::string at = "openrocket/rocket";
      walk_unasked(c, at, set, out, Holder::components);
      components_under(c, at, part_locations, set, out);
    } else if (c.name == "simulations" && !simulations_seen) {
      simulations_seen = true;
      const std::string at = "openrocket/simulations";
      for (const auto& a : c.attributes) out.attributes.push_back(KeptAttribute{at, a[0], a[1]});
      Counter others;
      for_each_element(c, [&](const Element& s, std::size_t) {
        if (s.name != "simulation")
          out.sections.push_back(Kept{child_at(at, s.name, others.next(s.name)), s});
      });
      std::size_t d = 0;
      for_each_element(c, [&](const Element& m, std::size_t) {
        if (m.name != "simulation") return;
        const std::string l = child_at(at, "simulation", d++);
        keep_attributes(m, l, set, out);
        Counter tags;
        for_each_element(m, [&](const Element& e, std::size_t) {
          const std::string location = child_at(l, e.name, tags.next(e.name));
          if (reads::asked(set, m, e.name)) {
            unasked(e, location, set, out);
          } else {
            out.sections.push_back(Kept{location, e});
          }
        });
      });
    } else {
      out.sections.push_back(Kept{child_at("openrocket", c.name, i), c});
    }
  });
  return out;
}

}  // namespace qel_io::ork::extensions
