// The supersonic part of the model: which bodies from the nose the shock-expansion method
// handles, their shares tabulated over Mach once per slot, the blend of the slender-body terms
// toward them, and why the method is unavailable when it is.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <mutex>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "qel_aero/model.hpp"
#include "qel_aero/model/internal.hpp"
#include "qel_aero/supersonic_boattail.hpp"
#include "qel_core/angles.hpp"

namespace qel_aero::model {

namespace {

constexpr double pi = std::numbers::pi;
// Every ShockExpansionBody built in this file cuts each curved segment into this many elements.
constexpr std::size_t elements_per_curved_segment = 10;
// Grid indices are Mach times 20, so the table steps by 0.05 in Mach between these ends.
constexpr int grid_top = 100;    // Mach 5
constexpr int grid_bottom = 24;  // Mach 1.2
// The downward sweep must reach index 94 (Mach 4.7), at least seven rows, or no body is built;
// this also guarantees share() always has two adjacent rows.
constexpr int grid_lowest_first = 94;

using qel_design::shapes::Profile;
using qel_design::tree::Part;
using shock_expansion::Curved;
using shock_expansion::Cylinder;
using shock_expansion::ShockExpansionBody;

// A segment that is neither Curved nor Cylinder is read as a SphericalCap.
double segment_length(const BodySegment& segment) {
  if (const auto* c = std::get_if<Curved>(&segment)) return c->profile.length_m();
  if (const auto* c = std::get_if<Cylinder>(&segment)) return c->length_m;
  return std::get<shock_expansion::SphericalCap>(segment).length_m;
}

// Straight-line blend of slope and moment alike: f = 0 gives a, f = 1 gives b.
SegmentSlope lerp(const SegmentSlope& a, const SegmentSlope& b, double f) {
  return {a.normal_force_slope + f * (b.normal_force_slope - a.normal_force_slope),
          a.moment_m + f * (b.moment_m - a.moment_m)};
}

// The run's bodies, built once for every Mach number its shares are asked at.
struct RunBodies {
  ShockExpansionBody body;
  std::optional<ShockExpansionBody> forebody;                // ahead of a flare
  // Index-aligned with run.boattails: empty where the segment is no boattail, else the run so far
  // with the boattail replaced by a cylinder.
  std::vector<std::optional<ShockExpansionBody>> boattails;  // one per segment
};

// One failed create makes the whole set, and so every share of the run, unavailable.
std::optional<RunBodies> build_bodies(const SupersonicRun& run) {
  auto body = ShockExpansionBody::create(run.segments, elements_per_curved_segment);
  if (!body) return std::nullopt;
  RunBodies out{*std::move(body), std::nullopt, {}};
  if (run.flare) {
    auto forebody = ShockExpansionBody::create(run.flare->segments, elements_per_curved_segment);
    if (!forebody) return std::nullopt;
    out.forebody = *std::move(forebody);
  }
  for (const auto& boattail : run.boattails) {
    if (!boattail) {
      out.boattails.emplace_back();
      continue;
    }
    auto cylinder = ShockExpansionBody::create(boattail->segments, elements_per_curved_segment);
    if (!cylinder) return std::nullopt;
    out.boattails.emplace_back(*std::move(cylinder));
  }
  return out;
}

// The segment slopes of the run at M, a flare steeper than an attached shock can follow taken
// at the steepest angle that can, its centre of pressure stretched back over its own length.
std::optional<std::vector<SegmentSlope>> slopes_with_flare(const SupersonicRun& run, const RunBodies& bodies,
                                                           double mach, double aref) {
  // The forebody's aft surface flow fixes how steep a flare an attached shock can turn through;
  // without a flare the prebuilt body answers below.
  if (run.flare && bodies.forebody) {
    const RunFlare& flare = *run.flare;
    const auto aft = bodies.forebody->aft_flow(mach);
    // A missing, non-finite or not supersonic surface flow leaves no limit, so the shares fail at
    // this Mach.
    if (!aft || !(aft->surface_mach > 1.0) || !std::isfinite(aft->surface_mach)) return std::nullopt;
    // w is 1/M² of that surface flow, g uses a ratio of specific heats of 1.4, and l is k clamped
    // to 1; the arctangent gives the largest deflection, which is added to the forebody's
    // half-angle and capped at 30 degrees.
    const double w = 1.0 / (aft->surface_mach * aft->surface_mach);
    const double g = (1.4 - 1.0) / 2.0;
    const double k = (std::sqrt(2.4 * (g * w + 0.15 + w * w)) + 0.6 - w) / 1.4;
    const double l = std::min(k, 1.0);
    const double deflection_max =
        std::atan(2.0 * std::sqrt((1.0 - l) / l) * (l - w) / (2.0 * w + 2.4 - 2.0 * l));
    const double limit = std::min(aft->half_angle_rad + deflection_max, pi / 6.0);
    const double rise = flare.aft_radius_m - flare.fore_radius_m;
    // Only a flare steeper than the limit is replaced; a flare within it keeps the unchanged run
    // body.
    if (std::atan(rise / flare.length_m) > limit) {
      if (!(limit > 0.0)) return std::nullopt;
      const double length = rise / std::tan(limit);
      const auto profile = Profile::transition(qel_design::shapes::Conical{}, flare.clipped, length,
                                               flare.fore_radius_m, flare.aft_radius_m);
      if (!profile) return std::nullopt;
      std::vector<BodySegment> segments = flare.segments;
      segments.emplace_back(Curved{*profile});
      const auto replaced = ShockExpansionBody::create(segments, elements_per_curved_segment);
      if (!replaced) return std::nullopt;
      auto slopes = replaced->segment_slopes(mach, aref);
      if (!slopes) return std::nullopt;
      if (flare.segment < slopes->size()) {
        SegmentSlope& s = (*slopes)[flare.segment];
        if (s.normal_force_slope > 0.0) {
          const double p = run.stations_m[flare.segment] - run.start_station_m;
          s.moment_m =
              s.normal_force_slope * (p + (s.moment_m / s.normal_force_slope - p) * flare.length_m / length);
        }
      }
      return *std::move(slopes);
    }
  }
  auto slopes = bodies.body.segment_slopes(mach, aref);
  if (!slopes) return std::nullopt;
  return *std::move(slopes);
}

// The normal force a boattail adds in supersonic flow, and where it acts, by correlation.
std::optional<SegmentSlope> boattail_share(const RunBoattail& boattail, const ShockExpansionBody& body,
                                           double station_m, double start_station_m, double mach,
                                           double aref) {
  const auto slopes = body.segment_slopes(mach, aref);
  if (!slopes || slopes->empty()) return std::nullopt;
  const SegmentSlope base = slopes->back();
  const double lb = boattail.length_m;
  const double rf = boattail.fore_radius_m;
  const double ra = boattail.aft_radius_m;
  if (!(std::isfinite(mach) && mach >= 1.0)) return std::nullopt;
  if (!(std::isfinite(lb) && lb > 0.0)) return std::nullopt;
  if (!(std::isfinite(rf) && rf > 0.0)) return std::nullopt;
  if (!(std::isfinite(ra) && ra >= 0.0 && ra < rf)) return std::nullopt;
  using supersonic_boattail::correlation_knots;
  using supersonic_boattail::correlation_values;
  using supersonic_boattail::held_linear;
  // The correlation is read at beta over the length in calibres: c1 at the real length, c2 at the
  // longer of that and the length a 16-degree boattail would need.
  const double beta = std::sqrt(std::max(mach * mach - 1.0, 0.0));
  const double r = ra / rf;
  const double c1 = held_linear(correlation_knots, correlation_values, beta / (lb / (2.0 * rf))) *
                    qel_core::angles::degrees_per_radian * (1.0 - r * r);
  if (!std::isfinite(c1)) return std::nullopt;
  // 16°, the steepest boattail whose flow stays attached.
  const double effective = std::max(lb, (rf - ra) / std::tan(0.2792526803190927));
  if (!(std::isfinite(effective) && effective > 0.0)) return std::nullopt;
  const double c2 = (1.0 - r * r) *
                    held_linear(correlation_knots, correlation_values, beta / (effective / (2.0 * rf))) *
                    qel_core::angles::degrees_per_radian;
  if (!std::isfinite(c2)) return std::nullopt;
  // 2(r²−1) is negative for r < 1, so c1 is capped there first, e.g. at −1.5 for r = 0.5, before
  // the larger of it and c2 is scaled from the fore section to the reference area.
  const double increment = pi * (rf * rf) * std::max(c2, std::min(c1, 2.0 * (r * r - 1.0))) / aref;
  // The increment acts a Mach-dependent fraction of the boattail's length behind its fore station,
  // its moment taken about the run's start like the base's.
  const double at = station_m + held_linear(supersonic_boattail::load_position_mach,
                                            supersonic_boattail::load_position_fraction, mach) *
                                    lb;
  return SegmentSlope{base.normal_force_slope + increment,
                      base.moment_m + increment * (at - start_station_m)};
}

// One share per covered body: the run's segments, then a zero share for each trailing body, with
// boattail segments overwritten by their correlation; any failure rejects the whole Mach.
std::optional<std::vector<SegmentSlope>> shares_with(const SupersonicRun& run, const RunBodies& bodies,
                                                     double mach, double aref) {
  auto slopes = slopes_with_flare(run, bodies, mach, aref);
  if (!slopes || slopes->empty()) return std::nullopt;
  std::vector<SegmentSlope>& out = *slopes;
  // The trailing bodies' share is nothing: the blend draws them toward zero lift.
  out.resize(out.size() + run.trailing);
  // Both boattail lists are index-aligned with the segments, so i names the same body in out.
  for (std::size_t i = 0; i < run.boattails.size() && i < bodies.boattails.size(); ++i) {
    if (!run.boattails[i] || !bodies.boattails[i] || i >= out.size()) continue;
    const auto share = boattail_share(*run.boattails[i], *bodies.boattails[i], run.stations_m[i],
                                      run.start_station_m, mach, aref);
    if (!share) return std::nullopt;
    out[i] = *share;
  }
  const double r0 = run.start_station_m;
  for (std::size_t k = 0; k < run.bounds.size() && k < out.size(); ++k) {
    const PressureCentreBound& bound = run.bounds[k];
    const SegmentSlope& s = out[k];
    // From the first boattail on, segments are unbounded and need only finite values.
    if (!bound.bounded) {
      if (!std::isfinite(s.normal_force_slope) || !std::isfinite(s.moment_m)) return std::nullopt;
      continue;
    }
    // A bounded segment must lift and keep its centre of pressure inside its own span, with slack
    // of 1e-9 of the distance from the run's start to its aft end; otherwise the Mach is rejected.
    if (!(s.normal_force_slope > 0.0)) return std::nullopt;
    const double x = s.moment_m / s.normal_force_slope + r0;
    const double slack = 1e-9 * (bound.aft_m - r0);
    if (!(x >= bound.fore_m - slack && x <= bound.aft_m + slack)) return std::nullopt;
  }
  // Moments were about the run's start; adding r0 times the slope takes them about station zero.
  for (SegmentSlope& s : out) s.moment_m += r0 * s.normal_force_slope;
  return *std::move(slopes);
}

}  // namespace

// ---- Recording the run ----

void RunRecorder::add(const Part& part, const BodyAero& body, const std::optional<Profile>& profile) {
  // seen_ counts every call, even once closed, so first holds only for the rocket's very first
  // body.
  const bool first = seen_++ == 0;
  if (closed_) return;
  const double fore_area = body.geometry.fore_area_m2;
  // A body continues the run only with no area step beyond 1e-6 of its fore area and a station
  // within 1e-9 of the rocket's length of where the last segment ended; the nose cone skips this
  // test.
  const bool contiguous = std::fabs(body.area_step_m2) <= 1e-6 * fore_area &&
                          std::fabs(body.station_m - end_m_) <= 1e-9 * length_m_;
  // The run can open only with a nose cone as the first body; a first body of any other kind
  // closes it empty.
  if (part.as<qel_design::parts::NoseCone>() && first && profile) {
    add_segment(Curved{*profile}, body, false);
  } else if (const auto* tube = part.as<qel_design::parts::BodyTube>(); tube && !first && contiguous) {
    add_segment(Cylinder{tube->length_m, tube->outer_radius_m}, body, false);
  } else if (const auto* transition = part.as<qel_design::parts::Transition>();
             transition && !first && profile) {
    const double fore = profile->fore_radius_m();
    const double aft = profile->aft_radius_m();
    // A narrowing transition is a boattail and leaves the run open.
    if (fore > aft && contiguous) {
      add_segment(Curved{*profile}, body, true);
    } else if (!after_boattail_ && aft > fore &&
               transition->shape.kind() == qel_design::shapes::ShapeKind::Conical && contiguous) {
      const std::size_t index = run_.segments.size();
      // The flare snapshots the segments ahead of it before it is added; they become the forebody
      // whose aft flow limits its angle, and the flare ends the run.
      RunFlare flare{run_.segments, index, fore, aft, profile->length_m(), profile->clipped()};
      add_segment(Curved{*profile}, body, false);
      run_.flare = std::move(flare);
      closed_ = true;
    } else {
      // Any other transition ends the run: non-conical or post-boattail flares, non-contiguous
      // ones, or equal radii.
      closed_ = true;
    }
  } else {
    closed_ = true;
  }
}

// Keeps segments, stations, bounds and boattails index-aligned: each call appends exactly one
// entry to every list.
void RunRecorder::add_segment(BodySegment segment, const BodyAero& body, bool boattail) {
  if (run_.segments.empty()) run_.start_station_m = body.station_m;
  const double length = segment_length(segment);
  if (boattail) {
    const auto& profile = std::get<Curved>(segment).profile;
    RunBoattail record{run_.segments, profile.fore_radius_m(), profile.aft_radius_m(), length};
    record.segments.emplace_back(Cylinder{length, profile.fore_radius_m()});
    run_.boattails.emplace_back(std::move(record));
    after_boattail_ = true;
  } else {
    run_.boattails.emplace_back();
  }
  end_m_ = body.station_m + length;
  // Behind a boattail the flow no longer tells where a body's own load lies.
  run_.bounds.push_back({!after_boattail_, body.station_m, end_m_});
  run_.stations_m.push_back(body.station_m);
  run_.segments.push_back(std::move(segment));
}

std::variant<SupersonicRun, SupersonicFallback> RunRecorder::finish(
    std::span<const BodyAero> bodies, std::span<const drag::ComponentDragTerms> terms,
    std::span<const afterbody::BodyElement> elements) const {
  // Bodies after the run's w segments are scanned in order; each that lifts, has curve shares and
  // passes the checks becomes a trailing body with zero share.
  const std::size_t w = run_.segments.size();
  std::size_t trailing = 0;
  double weight = 1.0;
  std::optional<std::size_t> long_lip;
  for (std::size_t k = w; k < bodies.size(); ++k) {
    const BodyAero& b = bodies[k];
    const auto& shares = terms[elements[k].terms_index].curve_shares;
    if (!(b.normal_slope > 0.0) || !shares) break;
    const auto& relieving = shares->relieving;
    // A body longer than its relieving curve's diameter drop is a long lip: it stops the scan and
    // is remembered so the fallback can name it.
    if (!(b.geometry.length_m <= relieving.fore_diameter_m() - relieving.aft_diameter_m())) {
      long_lip = k;
      break;
    }
    // The weight drops to the fore share where the body starts wider than the one before ends, and
    // to the shoulder share where it widens; the run keeps the least, e.g. 0.7 and 0.4 give 0.4.
    double a = 1.0;
    if (k > 0 && bodies[k - 1].geometry.aft_area_m2 < b.geometry.fore_area_m2)
      a = std::min(shares->fore, 1.0);
    if (b.geometry.fore_area_m2 < b.geometry.aft_area_m2) a = std::min(a, shares->shoulder);
    if (!(std::isfinite(a) && a > 1e-6)) break;
    weight = std::min(weight, a);
    ++trailing;
  }

  // A body lifts unless its slope is within 1e-9 of zero.
  const auto lifts = [](const BodyAero& b) { return !(std::fabs(b.normal_slope) <= 1e-9); };
  const auto rest = bodies.subspan(std::min(w + trailing, bodies.size()));
  const auto lifting = std::find_if(rest.begin(), rest.end(), lifts);
  // The run is accepted only if nothing lifting lies behind it and its trailing bodies.
  if (w > 0 && lifting == rest.end()) {
    SupersonicRun run = run_;
    run.trailing = trailing;
    run.weight = weight;
    return run;
  }
  // Otherwise the first lifting body behind them gives the reason: its long lip, its radius step,
  // or none specific.
  if (w == 0 || lifting == rest.end()) return SupersonicFallback{SupersonicFallback::Other{}};
  const std::size_t k = w + trailing + static_cast<std::size_t>(lifting - rest.begin());
  const BodyAero& b = bodies[k];
  if (long_lip == k) return SupersonicFallback{SupersonicFallback::LongLip{b.id}};
  if (!(std::fabs(b.area_step_m2) <= 1e-6 * b.geometry.fore_area_m2)) {
    return SupersonicFallback{SupersonicFallback::RadiusStep{b.id}};
  }
  return SupersonicFallback{SupersonicFallback::Other{}};
}

// Unbounded bounds compare equal whatever their stations; every other field must match exactly,
// which decides whether two models may share one table.
bool operator==(const SupersonicRun& a, const SupersonicRun& b) {
  if (a.bounds.size() != b.bounds.size()) return false;
  for (std::size_t i = 0; i < a.bounds.size(); ++i) {
    const auto& x = a.bounds[i];
    const auto& y = b.bounds[i];
    if (x.bounded != y.bounded) return false;
    if (x.bounded && (x.fore_m != y.fore_m || x.aft_m != y.aft_m)) return false;
  }
  return a.segments == b.segments && a.stations_m == b.stations_m && a.boattails == b.boattails &&
         a.flare == b.flare && a.start_station_m == b.start_station_m && a.trailing == b.trailing &&
         a.weight == b.weight;
}

// ---- The supersonic body ----

std::optional<std::vector<SegmentSlope>> run_shares(const SupersonicRun& run, double mach,
                                                    double reference_area_m2) {
  // Builds the bodies afresh on every call, whereas SupersonicBody::create builds them once for
  // the whole grid.
  const auto bodies = build_bodies(run);
  if (!bodies) return std::nullopt;
  return shares_with(run, *bodies, mach, reference_area_m2);
}

std::optional<SupersonicBody> SupersonicBody::create(const SupersonicRun& run, double aref) {
  const auto bodies = build_bodies(run);
  if (!bodies) return std::nullopt;
  // h is a grid index in twentieths of Mach.
  const auto shares_at = [&](double h) { return shares_with(run, *bodies, h / 20.0, aref); };

  SupersonicBody out;
  int first = grid_top + 1;
  // Sweeps down from Mach 5 and stops at the first failure, so the kept rows form one unbroken
  // band and first ends at the lowest working index.
  for (int h = grid_top; h >= grid_bottom; --h) {
    auto shares = shares_at(static_cast<double>(h));
    if (!shares) break;
    out.grid_.push_back(*std::move(shares));
    first = h;
  }
  // e.g. a first failure at index 95 leaves rows 100 to 96, first 96, and no body.
  if (out.grid_.empty() || first > grid_lowest_first) return std::nullopt;
  // Stored from the lowest Mach upward, so row 0 sits at first_grid_index_.
  std::reverse(out.grid_.begin(), out.grid_.end());
  out.first_grid_index_ = first;

  // The lowest Mach number at which the method still works, between two grid points.
  double hi = first;
  // Bisects between the failing index first − 1 and first, keeping the shares of the last success;
  // 64 rounds or exhausted floating-point resolution end it.
  if (first > grid_bottom) {
    double lo = first - 1;
    for (int round = 0; round < 64; ++round) {
      const double mid = (lo + hi) / 2.0;
      if (!(mid > lo && mid < hi)) break;
      if (auto shares = shares_at(mid)) {
        hi = mid;
        out.edge_shares_ = std::move(shares);
      } else {
        lo = mid;
      }
    }
  }
  // Without bisection this is first / 20, e.g. 1.2 at the bottom of the grid.
  out.start_mach_ = hi / 20.0;
  // Trailing bodies are covered but never flagged, since bounds holds only the run's own segments.
  out.covered_count_ = run.segments.size() + run.trailing;
  out.station_flags_.assign(out.covered_count_, false);
  for (std::size_t k = 0; k < run.bounds.size(); ++k) out.station_flags_[k] = run.bounds[k].bounded;
  out.weight_ = run.weight;
  return out;
}

std::optional<SegmentSlope> SupersonicBody::share(std::size_t body, double mach) const {
  const double h0 = static_cast<double>(first_grid_index_);
  const double x = 20.0 * mach - h0;
  // Below the first row, edge shares at start_mach_ blend toward it: b is start_mach_'s grid
  // position, negative, so f runs from 0 there to 1 at the row. E.g. first 30, start 1.48: b =
  // −0.4, and Mach 1.49 gives x = −0.2, f = 0.5.
  if (edge_shares_ && x < 0.0) {
    if (body >= edge_shares_->size() || body >= grid_.front().size()) return std::nullopt;
    const double b = 20.0 * start_mach_ - h0;
    const double f = std::clamp((x - b) / -b, 0.0, 1.0);
    return lerp((*edge_shares_)[body], grid_.front()[body], f);
  }
  // Rows are clamped, so Mach above 5 holds the top row and, without edge shares, Mach below the
  // first row holds the lowest.
  const double last = static_cast<double>(grid_.size() - 2);
  const double i = std::clamp(std::floor(x), 0.0, last);
  const auto row = static_cast<std::size_t>(i);
  if (body >= grid_[row].size() || body >= grid_[row + 1].size()) return std::nullopt;
  const double f = std::clamp(x - i, 0.0, 1.0);
  return lerp(grid_[row][body], grid_[row + 1][body], f);
}

// Blunt bodies never count; a sharp body counts when its first segment is curved and leaves the
// tip steeper than 30 degrees.
bool steep_tip(const ShockExpansionBody& body) {
  if (body.blunt() || body.segments().empty()) return false;
  const BodySegment& first = body.segments().front().segment;
  double slope = 0.0;
  if (const auto* curved = std::get_if<Curved>(&first)) slope = curved->profile.radius_and_slope(0.0).slope;
  return qel_core::angles::degrees(std::atan(slope)) > 30.000001;
}

// ---- The model's side ----

const SupersonicBody* AeroModel::built_body() const {
  // Built lazily on first use: the acquire load skips call_once once filled, call_once builds it
  // once among concurrent first callers, and the release store publishes the result.
  if (!run_ || !slot_) return nullptr;
  if (!slot_->filled.load(std::memory_order_acquire)) {
    std::call_once(slot_->once, [this] {
      slot_->body = SupersonicBody::create(*run_, reference_area_m2_);
      slot_->filled.store(true, std::memory_order_release);
    });
  }
  // A failed build stays empty, so null means the method is unavailable, not merely unbuilt.
  return slot_->body ? &*slot_->body : nullptr;
}

bool AeroModel::supersonic_body_built() const {
  // Reports without triggering a build.
  return slot_ && slot_->filled.load(std::memory_order_acquire);
}

const SupersonicBody* AeroModel::supersonic_body() const { return built_body(); }

// Equal runs and reference areas share one slot, so whichever model builds first fills the table
// for both; on a mismatch this model's slot is left as it was.
bool AeroModel::share_supersonic_table(const AeroModel& other) {
  if (!run_ || !other.run_ || !(*run_ == *other.run_) || reference_area_m2_ != other.reference_area_m2_)
    return false;
  slot_ = other.slot_;
  return true;
}

std::optional<SupersonicFallback> AeroModel::supersonic_fallback() const {
  // Without a run, the reason recorded while building the model; with one, a reason only if the
  // table failed to build.
  if (!run_) return fallback_;
  if (built_body() != nullptr) return std::nullopt;
  // A steep tip is checked first, then the first run body with any area step, else no specific
  // reason.
  const auto body = ShockExpansionBody::create(run_->segments, elements_per_curved_segment);
  if (body && steep_tip(*body)) return SupersonicFallback{SupersonicFallback::SteepTip{}};
  const std::size_t w = std::min(run_->segments.size(), bodies_.size());
  for (std::size_t k = 0; k < w; ++k) {
    if (bodies_[k].area_step_m2 != 0.0)
      return SupersonicFallback{SupersonicFallback::RadiusStep{bodies_[k].id}};
  }
  return SupersonicFallback{SupersonicFallback::Other{}};
}

SegmentSlope AeroModel::body_potential(std::size_t j, double mach) const {
  const BodyAero& b = bodies_[j];
  SegmentSlope out{b.normal_slope, b.slope_moment_m};
  // The slender-body terms stand alone at Mach 1.2 or below, beyond the covered bodies, at or
  // below the start Mach, or where no share exists.
  if (!(mach > 1.2) || !run_) return out;
  const SupersonicBody* body = built_body();
  if (body == nullptr || j >= body->covered_count() || !(mach > body->start_mach())) return out;
  const auto share = body->share(j, mach);
  if (!share) return out;
  // Ramps from zero at the start Mach to the run's weight 0.3 higher; e.g. start 1.3, weight 0.8,
  // Mach 1.45 moves 0.4 of the way toward the share.
  const double weight = body->weight() * std::clamp((mach - body->start_mach()) / 0.3, 0.0, 1.0);
  return {out.normal_force_slope + weight * (share->normal_force_slope - out.normal_force_slope),
          out.moment_m + weight * (share->moment_m - out.moment_m)};
}

}  // namespace qel_aero::model
