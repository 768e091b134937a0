#pragma once
// The parts an OpenRocket design nests inside a component: fins, tubes, rings, lugs, buttons,
// masses and recovery parts, pod sets and parallel stages, and fin roots drawn along the
// surface of a nose cone or transition.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qel_design/tree.hpp"
#include "qel_io/ork/component.hpp"
#include "qel_io/ork/document.hpp"
#include "qel_io/ork/value.hpp"
#include "qel_io/ork/warning.hpp"

namespace qel_io::ork::attached {

using component::Autos;
using component::Ids;

// The parts inside `parent` (the element children of its first `subcomponents`), in document
// order. Pod sets are among them; parallel stages go to `ids.pending`; unknown tags to
// `left_out`.
std::vector<qel_design::tree::Component> children(const document::Element& parent,
                                                  const qel_design::tree::Part& parent_part,
                                                  const Autos& parent_autos, std::string_view at, Ids& ids,
                                                  std::vector<warning::Warning>& warnings,
                                                  std::vector<std::string>& left_out);

std::optional<qel_design::finish::Finish> finish(const value::Values& view);

// Where the file measures an axial offset from.
enum class Method : std::uint8_t { top, middle, bottom, after, absolute };

struct AxialOffset {
  Method method = Method::top;
  double value_m = 0.0;
};

AxialOffset position(const value::Values& view);
qel_design::tree::Position to_position(const AxialOffset& offset);

// Radians.
double roll_angle(const value::Values& view);

// `instancecount` (or `fincount`): 1 when absent; none, with a warning, for 0 or more than 64.
// `what` names what is counted ("fin set").
std::optional<std::uint32_t> instances(const value::Values& view, std::string_view what);

qel_design::parts::Packing packing(const value::Values& view, Autos& autos);

// The wall of an inner tube, tube fin set or launch lug; none leaves the part out.
std::optional<double> tube_wall(const value::Values& view, bool stated, double outer_radius_m);

// The elements inside the element's first `subcomponents`, at any depth.
std::uint64_t nested(const document::Element& element);
// ", and the {} parts inside it", or nothing for an empty element.
std::string and_what_was_inside(const document::Element& element);

// "nose cone", "mass component", …
std::string kind_name(qel_design::tree::PartKind kind);

std::optional<qel_design::tree::Component> pod_set(const document::Element& element,
                                                   qel_design::tree::PartKind parent_kind,
                                                   const Autos& parent_autos, double parent_radius_m,
                                                   std::string_view at, Ids& ids,
                                                   std::vector<std::string>& left_out,
                                                   std::vector<warning::Warning>& warnings);

// A stage whose `parallel.on` is left empty for the carrying body component to fill.
std::optional<qel_design::tree::Stage> parallel_stage(const document::Element& element,
                                                      qel_design::tree::PartKind parent_kind,
                                                      const Autos& parent_autos, double parent_radius_m,
                                                      std::string_view at, Ids& ids,
                                                      std::vector<std::string>& left_out,
                                                      std::vector<warning::Warning>& warnings);

// The tube positions of an OpenRocket cluster, in tube diameters; none for an unknown word.
std::optional<std::vector<std::array<double, 2>>> cluster_pattern(std::string_view word);

// A fin set on a nose cone or transition with its root drawn along the surface, a fin set on
// a body tube checked for a level root, any other part as it is; or why it cannot be held.
std::expected<qel_design::tree::Part, std::string> follow_the_body(const qel_design::tree::Part& part,
                                                                   const qel_design::tree::Part& parent,
                                                                   const Autos& parent_autos,
                                                                   const AxialOffset& offset);

}  // namespace qel_io::ork::attached
