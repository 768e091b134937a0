// Fin roots drawn along the surface of a nose cone or transition.
#include <algorithm>
#include <cmath>

#include "qel_io/ork/attached.hpp"
#include "qel_text/number.hpp"

namespace qel_io::ork::attached {

namespace {

using qel_design::tree::AutoDimension;
using qel_design::tree::Part;
namespace fins = qel_design::fins;
namespace parts = qel_design::parts;

using Refusal = std::unexpected<std::string>;

// The root is checked and drawn at this many equal steps along its chord.
constexpr int root_steps = 64;
// The tolerance, in metres, for a root end lying past the body's ends and for an outline ending
// off the surface.
constexpr double on_body_m = 1e-6;

}  // namespace

// Any part other than a fin set passes through unchanged. A fin set on any other parent needs only
// a level root. On a nose cone or transition, every check must pass before the root is redrawn.
std::expected<Part, std::string> follow_the_body(const Part& part, const Part& parent,
                                                 const Autos& parent_autos, const AxialOffset& offset) {
  const auto* fin_set = part.as<fins::FinSet>();
  if (fin_set == nullptr) return part;
  const auto* nose = parent.as<parts::NoseCone>();
  const auto* transition = parent.as<parts::Transition>();
  if (nose == nullptr && transition == nullptr) {
    if (fin_set->check_level_root()) return part;
    return Refusal(
        "a freeform fin outline that does not run from the root leading edge to the root trailing edge; it "
        "was left "
        "out rather than closed along a root it never touches");
  }
  const std::string kind = nose != nullptr ? "nose cone" : "transition";
  // Only the three body radii count; an automatic shoulder radius does not refuse.
  const bool automatic = std::any_of(parent_autos.begin(), parent_autos.end(), [](AutoDimension d) {
    return d == AutoDimension::BaseRadius || d == AutoDimension::ForeRadius || d == AutoDimension::AftRadius;
  });
  if (automatic)
    return Refusal(
        "a fin set on a " + kind +
        " of automatic radius, whose surface the layout settles only after this reader draws the root; it "
        "was left out");
  const auto profile = nose != nullptr ? nose->profile() : transition->profile();
  if (!profile)
    return Refusal("a fin set on a " + kind + " whose surface is unreadable (" + profile.error().to_string() +
                   "); it was left out");
  if (fin_set->tab || fin_set->fillet)
    return Refusal("a fin set with a tab or a fillet on a " + kind +
                   ", which QEL Sim models only on a body tube; it was left out");
  const auto& planform = fin_set->planform.variant();
  if (!std::holds_alternative<fins::Freeform>(planform)) {
    const std::string form =
        std::holds_alternative<fins::Trapezoidal>(planform) ? "trapezoidal" : "elliptical";
    return Refusal(
        "a " + form + " fin set on a " + kind +
        ": OpenRocket runs its root along the surface, which QEL Sim reads only from a freeform outline; "
        "it was left out");
  }
  if (offset.method == Method::after || offset.method == Method::absolute)
    return Refusal(
        "a fin set on a " + kind +
        " placed after its sibling or at an absolute station, where this reader can't find the surface its "
        "root follows; it was left out");

  const double length = profile->length_m();
  const double u = fin_set->planform.root_chord_m();
  double x = offset.value_m;
  // `x` is the root's fore end, measured from the parent's fore end. With a 0.3 m body, a 0.1 m
  // root and offset 0: middle gives 0.1 and bottom gives 0.2.
  if (offset.method == Method::middle) x += (length - u) / 2.0;
  if (offset.method == Method::bottom) x += length - u;
  if (!(x >= -on_body_m) || !(x + u <= length + on_body_m))
    return Refusal("a fin set whose root runs past the ends of the " + kind + " it sits on; it was left out");

  // Sample i lies at x + u·i/64, so i = 0 is the root's fore end and i = 64 its aft end.
  const auto radius_at = [&](int i) { return profile->radius_m(x + u * i / root_steps); };
  const double r0 = profile->radius_m(x);
  for (int i = 1; i <= root_steps; ++i) {
    if (radius_at(i) < r0)
      return Refusal(
          "a fin set on a " + kind +
          " that narrows along its root, which QEL Sim reads only where the body holds or grows; it was "
          "left out");
  }
  const auto& outline = std::get<fins::Freeform>(planform);
  // `m` is the height of the outline's last point, which must equal the surface's rise along the
  // root. A surface that rises 0.004 m needs a last point at 0.004 ± 1e-6 m.
  const double m = outline.points_m.empty() ? 0.0 : outline.points_m.back()[1];
  const double gap = radius_at(root_steps) - r0;
  if (std::fabs(m - gap) > on_body_m)
    return Refusal("a freeform fin outline on a " + kind + " that ends " + qel_text::number::plain(m - gap) +
                   " m off its surface, where OpenRocket's root ends; it was left out");

  fins::FinSet drawn = *fin_set;
  fins::Freeform freeform = outline;
  // Only the interior samples are used, from aft (i = 63) to fore (i = 1), with heights measured
  // from the surface at the root's fore end.
  freeform.root_m.clear();
  for (int i = root_steps - 1; i >= 1; --i)
    freeform.root_m.push_back({u * i / root_steps, radius_at(i) - r0});
  drawn.planform = std::move(freeform);
  // The redrawn fin set must still sit on the profile at `x`, or the fin set is refused.
  if (const auto on = drawn.root_radius_on(*profile, x); !on)
    return Refusal("a fin set on a " + kind + " whose root can't be drawn on it (" + on.error().to_string() +
                   "); it was left out");
  return Part(std::move(drawn));
}

}  // namespace qel_io::ork::attached
