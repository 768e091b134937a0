/*
 * Runs design checks on a laid-out rocket. LayoutChecks makes one pass per concern: the chain of
 * body parts, internal parts lying outside the rocket, the stage centres of mass, and then each
 * attached part's axial, radial, cluster and ring checks. check_configuration adds motor-fit
 * findings for one configuration. check first validates the configuration ids, then builds the
 * layout and joins both sets of findings. room_m gives the inner radius a part offers over a span,
 * and clearance_m gives the fit allowance for a diameter.
 */
#include "qel_design/checks.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "qel_design/config.hpp"
#include "qel_design/tree.hpp"
#include "qel_design/tree/layout.hpp"
#include "qel_text/number.hpp"
#include "qel_text/quote.hpp"
#include "qel_text/try.hpp"

namespace qel_design::checks {

namespace {

using tree::PartKind;
using tree::PlacedComponent;

// Absolute tolerance for the comparisons of stations and radii below; differences within it count
// as equal.
constexpr double slack = 1e-9;

// Writes " name: value" for the first field and ", name: value" for each later one, so to_string
// yields "Kind { a: …, b: … }".
struct FieldText {
  std::string& out;
  bool first = true;
  void sep(std::string_view name) {
    out += first ? " " : ", ";
    first = false;
    out += name;
    out += ": ";
  }
  void operator()(std::string_view name, const std::string& v) {
    sep(name);
    out += qel_text::quote::quoted(v);
  }
  void operator()(std::string_view name, double v) {
    sep(name);
    out += qel_text::number::debug(v);
  }
  void operator()(std::string_view name, bool v) {
    sep(name);
    out += v ? "true" : "false";
  }
};

bool is_body(PartKind k) { return tree::part_class(k) == tree::PartClass::Body; }

double end_of(const PlacedComponent& c) { return c.station_m + c.length_m; }

// The body radius at the fore and aft ends of a body part.
double fore_radius(const tree::Part& p) {
  if (const auto* t = p.as<parts::BodyTube>()) return t->outer_radius_m;
  if (const auto* t = p.as<parts::Transition>()) return t->fore_radius_m;
  return 0.0;  // a nose cone's tip
}
double aft_radius(const tree::Part& p) {
  if (const auto* n = p.as<parts::NoseCone>()) return n->base_radius_m;
  if (const auto* t = p.as<parts::BodyTube>()) return t->outer_radius_m;
  if (const auto* t = p.as<parts::Transition>()) return t->aft_radius_m;
  return 0.0;
}

// A tube with no cluster offsets stands for a single tube at its own centre.
std::vector<std::array<double, 2>> offsets_or_centre(const parts::InnerTube& t) {
  if (t.cluster_m.empty()) return {{0.0, 0.0}};
  return t.cluster_m;
}

// The fit allowance of the nominal motor sizes whose commercial tubes are narrower than the
// motors they take.
double allowance_m(double d) {
  struct Size {
    double nominal_m;
    double bore_m;
  };
  static constexpr Size sizes[] = {
      {0.018, 0.017856199999999996}, {0.024, 0.023952199999999996}, {0.029, 0.028702}};
  for (const Size& s : sizes) {
    if (std::abs(d - s.nominal_m) <= slack) return s.nominal_m - s.bore_m;
  }
  return 0.0;
}

class LayoutChecks {
 public:
  // list_ refers to the layout's components, so the layout must outlive this object.
  explicit LayoutChecks(const tree::Layout& layout) : layout_(layout), list_(layout.components) {}

  // The order matters: outside() fills outside_ and spread_, which centres() and attached() read.
  // run moves out_ away, so it is meant to be called once.
  std::vector<Finding> run() {
    body();
    outside();
    centres();
    for (std::size_t i = 0; i < list_.size(); ++i) attached(i);
    return std::move(out_);
  }

 private:
  // Flags a first body entry that is not a nose cone. It also compares the fore part's aft radius
  // with the aft part's fore radius for each neighbouring pair of body-class parts; pairs
  // involving other classes are skipped.
  void body() {
    const std::vector<std::size_t> body = layout_.body();
    if (body.empty()) return;
    if (list_[body[0]].part.kind() != PartKind::NoseCone) out_.push_back(NoNoseCone{list_[body[0]].id});
    for (std::size_t k = 0; k + 1 < body.size(); ++k) {
      const PlacedComponent& fore = list_[body[k]];
      const PlacedComponent& aft = list_[body[k + 1]];
      if (!is_body(fore.part.kind()) || !is_body(aft.part.kind())) continue;
      const double a = aft_radius(fore.part);
      const double b = fore_radius(aft.part);
      if (std::abs(a - b) > slack) out_.push_back(RadiusStep{fore.id, aft.id, a, b});
    }
  }

  // Internal parts that miss the rocket and every part that holds them.
  void outside() {
    const double length = layout_.length_m;
    outside_.assign(list_.size(), false);
    for (std::size_t i = 0; i < list_.size(); ++i) {
      const PlacedComponent& c = list_[i];
      if (!c.parent || tree::part_class(c.part.kind()) != tree::PartClass::Internal) continue;
      const double s = c.station_m;
      const double e = end_of(c);
      // A negative clipped overlap means the part misses the span [0, length] by more than slack.
      // For example, with a length of 1 and a part from 1.2 to 1.3: min(1.3,1) − max(1.2,0) =
      // −0.2. Merely touching does not count.
      if (!(std::min(e, length) - std::max(s, 0.0) < -slack)) continue;
      bool misses_all = true;
      // Walks up the holders, stopping at an out-of-range parent index. Overlapping any one holder
      // clears the part.
      for (auto a = c.parent; a && *a < list_.size(); a = list_[*a].parent) {
        const PlacedComponent& holder = list_[*a];
        if (!(std::min(e, end_of(holder)) - std::max(s, holder.station_m) < -slack)) {
          misses_all = false;
          break;
        }
      }
      outside_[i] = misses_all;
    }
    // spread_ starts as the direct flags and then marks every holder of a flagged part as well.
    spread_ = outside_;
    // Parents stand before their children, so one pass from the last reaches the root.
    for (std::size_t i = list_.size(); i-- > 0;) {
      if (spread_[i] && list_[i].parent && *list_[i].parent < list_.size()) spread_[*list_[i].parent] = true;
    }
  }

  // Skips a stage when any of its parts is marked in spread_, when neither the stage nor any of
  // its parts states a centre of mass, or when its mass is not positive (NaN included).
  void centres() {
    const double length = layout_.length_m;
    for (std::size_t k = 0; k < layout_.stages.size(); ++k) {
      const tree::PlacedStage& stage = layout_.stages[k];
      bool flagged = false;
      bool stated = stage.cg_stated;
      for (std::size_t i = 0; i < list_.size(); ++i) {
        if (list_[i].stage != k) continue;
        flagged = flagged || spread_[i];
        stated = stated || list_[i].cg_stated;
      }
      if (flagged || !stated || !(stage.mass.mass_kg > 0.0)) continue;
      // The z coordinate is negated to give a station aft of the nose, as with motor positions.
      // For example, z = −0.4 gives q = 0.4, which lies inside a 1 m rocket.
      const double q = -stage.mass.cg_m.z();
      if (!(q >= -slack && q <= length + slack)) out_.push_back(CenterOutsideRocket{stage.id, q});
    }
  }

  void attached(std::size_t i) {
    const PlacedComponent& c = list_[i];
    if (!c.parent || *c.parent >= list_.size()) return;
    const PartKind kind = c.part.kind();
    // Body parts are covered by body(), and parentless parts have nothing to attach to.
    if (is_body(kind)) return;
    const PlacedComponent& p = list_[*c.parent];
    const double s_c = c.station_m, e_c = end_of(c), s_p = p.station_m, e_p = end_of(p);
    if (tree::part_class(kind) == tree::PartClass::External) {
      // On a zero-length body parent, the parent's station must fall within the child's span.
      if (is_body(p.part.kind()) && p.length_m == 0.0) {
        if (!(s_c - slack <= s_p && s_p <= e_c + slack)) out_.push_back(AttachmentOffBody{c.id, p.id});
      } else if (kind == PartKind::PodSet && c.length_m == 0.0) {
        if (!(s_p - slack <= s_c && s_c <= e_p + slack)) out_.push_back(AttachmentOffBody{c.id, p.id});
      } else {
        // Other external parts need a positive overlap; all except pod sets must also stay within
        // the parent's ends. For example, with parent 0–1 and child 0.9–1.2, the overlap is 0.1
        // and the excess 0.2, which gives AttachmentPastBodyEnd.
        const double overlap = std::min(e_c, e_p) - std::max(s_c, s_p);
        if (overlap <= 0.0) {
          out_.push_back(AttachmentOffBody{c.id, p.id});
        } else if (kind != PartKind::PodSet) {
          const double excess = std::max({s_p - s_c, e_c - e_p, 0.0});
          if (excess > slack) out_.push_back(AttachmentPastBodyEnd{c.id, p.id, excess});
        }
      }
      return;
    }

    // Internal parts: along the axis, then across it.
    double excess = std::max(s_p - s_c, e_c - e_p);
    if (std::min(e_c, e_p) - std::max(s_c, s_p) > 0.0) excess = std::max(excess, 0.0);
    // A part already found outside the rocket is reported as such instead of as running past its
    // parent.
    if (outside_[i]) {
      out_.push_back(PartOutsideRocket{c.id});
    } else if (excess > slack) {
      out_.push_back(InternalPartPastParentEnd{c.id, p.id, excess});
    }
    // Starts as the parent. radial may move it to an ancestor, and rings then reads the result.
    std::size_t room_giver = *c.parent;
    radial(i, room_giver);
    if (const auto* t = c.part.as<parts::InnerTube>()) cluster(c, *t);
    if (const auto* ring = c.part.as<parts::CenteringRing>()) rings(i, *ring, room_giver);
  }

  // The radial checks of an internal part; sets `room_giver` to the part that gives it room.
  void radial(std::size_t index, std::size_t& room_giver) {
    const PlacedComponent& component = list_[index];
    const PlacedComponent& parent = list_[*component.parent];
    const double fore_m = component.station_m, aft_m = end_of(component);
    const auto* ring = component.part.as<parts::CenteringRing>();
    const auto* parent_tube = parent.part.as<parts::InnerTube>();
    const bool at_parent = component.part.lateral_m() == parent.part.lateral_m();
    const bool parent_single = parent_tube == nullptr || parent_tube->cluster_m.empty();

    // A ring around an inner tube takes its room from what holds the tube.
    const bool around_tube = parent_tube != nullptr && at_parent && ring != nullptr && parent_single &&
                             ring->inner_radius_m >= parent_tube->outer_radius_m - slack;
    // Takes the first ancestor that offers room and overlaps the ring axially. That ancestor
    // becomes the room giver only if the ring also stays within its ends; either way the search
    // stops there.
    if (around_tube) {
      for (auto ancestor = parent.parent; ancestor && *ancestor < list_.size();
           ancestor = list_[*ancestor].parent) {
        const PlacedComponent& holder = list_[*ancestor];
        const double overlap = std::min(aft_m, end_of(holder)) - std::max(fore_m, holder.station_m);
        if (!room_m(holder, fore_m, aft_m) || !(overlap > 0.0)) continue;
        const double excess = std::max(holder.station_m - fore_m, aft_m - end_of(holder));
        if (excess <= slack) room_giver = *ancestor;
        break;
      }
    }
    const bool ring_test_possible = ring != nullptr && at_parent && !around_tube && parent_single;

    const PlacedComponent& giver = list_[room_giver];
    const auto giver_at = giver.part.lateral_m();
    const auto reach = component.part.reach_from_m(giver_at[0], giver_at[1]);
    const auto room = room_m(giver, fore_m, aft_m);
    // Nothing is reported when the reach or the room is unknown, or when the part fits the
    // narrowest room within slack.
    if (!reach || !room || *reach <= room->first + slack) return;
    const double least = room->first;
    const double widest = room->second;

    // The ring rests in the tube's holder and only straddles the tube's end.
    std::optional<std::pair<double, double>> rests;
    // The ring straddles exactly one end of its parent tube, and it fits that tube's holder within
    // the clearance for that bore.
    if (ring_test_possible && parent.parent && *parent.parent < list_.size()) {
      const bool fore_in = parent.station_m >= fore_m - slack && parent.station_m <= aft_m + slack;
      const bool aft_in = end_of(parent) >= fore_m - slack && end_of(parent) <= aft_m + slack;
      const PlacedComponent& holder = list_[*parent.parent];
      const auto holder_at = holder.part.lateral_m();
      const auto holder_reach = component.part.reach_from_m(holder_at[0], holder_at[1]);
      const auto holder_room = room_m(holder, fore_m, aft_m);
      if (fore_in != aft_in && holder_reach && holder_room &&
          *holder_reach <= holder_room->first + clearance_m(2 * holder_room->first) + slack) {
        rests = std::pair{*holder_reach, holder_room->first};
      }
    }

    // For packed parts, what counts is whether the reach less the packing radius fits the
    // narrowest room, rather than the clearance grading below.
    if (tree::is_packed(component.part.kind())) {
      if (*reach - tree::packing_of(component.part)->radius_m <= least + slack) {
        const auto beyond = room_m(giver, std::min(aft_m, end_of(giver)), end_of(giver));
        // widens holds when the room from the part's aft end to the giver's end is unknown, NaN,
        // or wider than the narrowest room.
        const bool widens = !beyond || std::isnan(beyond->second) || beyond->second > least + slack;
        out_.push_back(PackedPartWiderThanParent{component.id, giver.id, *reach, least, widens});
      } else {
        out_.push_back(InternalPartWiderThanParent{component.id, giver.id, *reach, least});
      }
      return;
    }
    // The grades go tight, then wedged, then resting against the parent's end, then wider. For
    // example, with a least room of 0.05 m the clearance is clearance_m(0.1) = 0.0008, so a reach
    // of 0.0505 m counts as tight.
    if (*reach <= least + clearance_m(2 * least) + slack) {
      out_.push_back(InternalPartTightInParent{component.id, giver.id, *reach, least});
    } else if (*reach <= widest + clearance_m(2 * widest) + slack) {
      out_.push_back(InternalPartWedgedInParent{component.id, giver.id, *reach, least, widest});
    } else if (rests) {
      out_.push_back(RingAgainstParentEnd{component.id, parent.id, rests->first, rests->second});
    } else {
      out_.push_back(InternalPartWiderThanParent{component.id, giver.id, *reach, widest});
    }
  }

  // Flags a cluster whose closest pair of offsets is nearer than one tube diameter. For example,
  // offsets (0,0) and (0.02,0) with a radius of 0.012 give 0.02 < 0.024, an overlap.
  void cluster(const PlacedComponent& c, const parts::InnerTube& t) {
    const auto& o = t.cluster_m;
    if (o.size() < 2) return;
    double least = std::numeric_limits<double>::infinity();
    for (std::size_t a = 0; a < o.size(); ++a) {
      for (std::size_t b = a + 1; b < o.size(); ++b) {
        least = std::min(least, std::hypot(o[a][0] - o[b][0], o[a][1] - o[b][1]));
      }
    }
    const double diameter = 2 * t.outer_radius_m;
    if (least < diameter - slack) out_.push_back(ClusterTubesOverlap{c.id, least, diameter});
  }

  // Checks inner tubes that share the ring's parent, or that hang from the room giver radius found
  // for it. A tube counts when, at some cluster position, its radial span meets the ring's annulus
  // and the axial spans also overlap, each by more than slack.
  void rings(std::size_t i, const parts::CenteringRing& ring, std::size_t room_giver) {
    const PlacedComponent& c = list_[i];
    const std::size_t p = *c.parent;
    for (std::size_t j = 0; j < list_.size(); ++j) {
      const PlacedComponent& t = list_[j];
      const auto* tube = t.part.as<parts::InnerTube>();
      if (j == i || j == p || tube == nullptr || !t.parent) continue;
      if (!(*t.parent == p || (room_giver != p && *t.parent == room_giver))) continue;
      const auto centre = t.part.lateral_m();
      double radial = -std::numeric_limits<double>::infinity();
      for (const auto& o : offsets_or_centre(*tube)) {
        const double d = std::hypot(centre[0] + o[0], centre[1] + o[1]);
        const double overlap = std::min(d + tube->outer_radius_m, ring.outer_radius_m) -
                               std::max(d - tube->outer_radius_m, ring.inner_radius_m);
        radial = std::max(radial, overlap);
      }
      const double axial = std::min(end_of(c), end_of(t)) - std::max(c.station_m, t.station_m);
      if (radial > slack && axial > slack) out_.push_back(RingOverlapsInnerTube{c.id, t.id});
    }
  }

  const tree::Layout& layout_;
  const std::vector<PlacedComponent>& list_;
  std::vector<bool> outside_;
  std::vector<bool> spread_;
  std::vector<Finding> out_;
};

}  // namespace

namespace {

// Builds a table, indexed by variant position, of each alternative's static is_error flag.
template <std::size_t... I>
constexpr std::array<bool, sizeof...(I)> error_kinds(std::index_sequence<I...>) {
  return {std::variant_alternative_t<I, Finding::Variant>::is_error...};
}

}  // namespace

bool Finding::is_error() const noexcept {
  // The table is built once; a lookup by the active index then replaces a visit.
  static constexpr auto errors = error_kinds(std::make_index_sequence<std::variant_size_v<Variant>>{});
  return errors[variant_.index()];
}

std::string Finding::to_string() const {
  return std::visit(
      [](const auto& kind) {
        std::string out(std::remove_cvref_t<decltype(kind)>::kind_name);
        out += " {";
        kind.each(FieldText{out});
        out += " }";
        return out;
      },
      variant_);
}

bool has_errors(std::span<const Finding> findings) {
  return std::any_of(findings.begin(), findings.end(), [](const Finding& f) { return f.is_error(); });
}

// Returns zero for NaN and for diameters under 0.0005. Otherwise it takes the first row whose
// bound is not below d, and 0.004 past the last row. For example, d = 0.1 falls in the 0.12 row
// and gives 0.0008.
double clearance_m(double d) {
  if (std::isnan(d) || d < 0.0005) return 0.0;
  struct Row {
    double up_to_m;
    double clearance_m;
  };
  static constexpr Row rows[] = {{0.003, 0.0002}, {0.006, 0.0003}, {0.03, 0.0005}, {0.12, 0.0008},
                                 {0.4, 0.0012},   {1.0, 0.002},    {2.0, 0.003},   {4.0, 0.004}};
  for (const Row& r : rows) {
    if (d <= r.up_to_m) return r.clearance_m;
  }
  return 0.004;
}

// Gives the (least, widest) inner radius the component offers over the stations a_m to b_m. Tubes
// give their bore whatever the span. A nose cone or transition samples its profile, less the shell
// thickness. Any other kind, a nose cone without a finite positive base radius, or a profile that
// cannot be made gives nullopt.
std::optional<std::pair<double, double>> room_m(const tree::PlacedComponent& component, double a_m,
                                                double b_m) {
  const tree::Part& part = component.part;
  if (const auto* t = part.as<parts::BodyTube>()) {
    const double r = t->outer_radius_m - t->thickness_m;
    return std::pair{r, r};
  }
  if (const auto* t = part.as<parts::InnerTube>()) {
    const double r = t->outer_radius_m - t->thickness_m;
    return std::pair{r, r};
  }
  std::optional<shapes::Profile> profile;
  const solids::Wall* wall = nullptr;
  if (const auto* n = part.as<parts::NoseCone>()) {
    if (!(std::isfinite(n->base_radius_m) && n->base_radius_m > 0.0)) return std::nullopt;
    auto made = n->profile();
    if (!made) return std::nullopt;
    profile = *made;
    wall = &n->wall;
  } else if (const auto* t = part.as<parts::Transition>()) {
    auto made = t->profile();
    if (!made) return std::nullopt;
    profile = *made;
    wall = &t->wall;
  } else {
    return std::nullopt;
  }
  const double l = component.length_m;
  double x1 = a_m - component.station_m;
  double x2 = b_m - component.station_m;
  // A span lying wholly fore or aft of the component, or one of positive width that overlaps it by
  // no more than slack, gets the profile's largest radius.
  if (x2 < -slack || x1 > l + slack || (x2 - x1 > slack && std::min(l, x2) - std::max(x1, 0.0) <= slack)) {
    const double r = profile->max_radius_m();
    return std::pair{r, r};
  }
  const auto* shell = std::get_if<solids::Shell>(wall);
  // Any wall that is not a shell gives a room of zero.
  if (shell == nullptr) return std::pair{0.0, 0.0};
  x1 = std::clamp(x1, 0.0, l);
  x2 = std::clamp(x2, 0.0, l);
  double least = std::numeric_limits<double>::infinity();
  double widest = -std::numeric_limits<double>::infinity();
  // Thirty-three evenly spaced samples, both ends included; a zero-width span samples one station
  // repeatedly.
  for (int i = 0; i <= 32; ++i) {
    const double r = profile->radius_m(x1 + (x2 - x1) * i / 32);
    least = std::min(least, r);
    widest = std::max(widest, r);
  }
  return std::pair{std::max(least - shell->thickness_m, 0.0), std::max(widest - shell->thickness_m, 0.0)};
}

std::vector<Finding> check_layout(const tree::Layout& layout) { return LayoutChecks(layout).run(); }

std::expected<std::vector<Finding>, error::DesignError> check_configuration(
    const tree::Layout& layout, const config::Configuration& configuration) {
  // A failure to place the motors ends the check with that error.
  QEL_TRY(motors, layout.place_motors(configuration));
  std::vector<Finding> out;
  for (const config::PlacedMotor& m : motors) {
    if (m.tube != 0) continue;  // the other tubes of a cluster hold the same motor
    const auto [index, mount] = layout.find(m.mount);
    // A motor whose mount is not found in the layout is skipped.
    if (mount == nullptr) continue;
    const double d = m.mounted.diameter_m;
    double inner = 0.0;
    bool fits_test = false;
    if (const auto* t = mount->part.as<parts::BodyTube>()) {
      inner = 2 * (t->outer_radius_m - t->thickness_m);
      fits_test = true;
    } else if (const auto* t = mount->part.as<parts::InnerTube>()) {
      inner = 2 * (t->outer_radius_m - t->thickness_m);
      fits_test = true;
    }
    if (fits_test) {
      // A motor is too wide only past the bore plus the allowance for its size. For example, a
      // 0.029 motor in a 0.028702 bore gets an allowance of 0.000298, so it is reported as tight
      // rather than wider.
      if (d > inner + allowance_m(d) + slack) {
        out.push_back(MotorWiderThanMount{configuration.id, mount->id, d, inner});
      } else if (d > inner + slack) {
        out.push_back(MotorTightInMount{configuration.id, mount->id, d, inner});
      }
    }
    // Negating z gives the motor's aft station; its fore end lies one motor length forward of
    // that.
    const double motor_aft = -m.position_m[2];
    const double motor_fore = motor_aft - m.mounted.length_m;
    const double overlap = std::min(motor_aft, end_of(*mount)) - std::max(motor_fore, mount->station_m);
    if (overlap <= 0.0) {
      out.push_back(MotorOutsideMount{configuration.id, mount->id});
    } else if (mount->station_m - motor_fore > slack) {
      out.push_back(MotorPastMountTop{configuration.id, mount->id, mount->station_m - motor_fore});
    }
  }
  return out;
}

// Layout findings come first, then each configuration's in order; the first configuration that
// fails aborts the whole result.
std::expected<std::vector<Finding>, error::DesignError> check_on(const tree::Rocket& rocket,
                                                                 const tree::Layout& layout) {
  std::vector<Finding> out = check_layout(layout);
  for (const config::Configuration& c : rocket.configurations) {
    QEL_TRY(found, check_configuration(layout, c));
    out.insert(out.end(), found.begin(), found.end());
  }
  return out;
}

std::expected<std::vector<Finding>, error::DesignError> check(const tree::Rocket& rocket) {
  // The configuration ids are checked before any layout is built.
  QEL_TRY_VOID(config::check_configuration_ids(rocket.configurations));
  QEL_TRY(layout, rocket.layout());
  return check_on(rocket, layout);
}

}  // namespace qel_design::checks
