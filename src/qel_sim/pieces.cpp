/*
 * Cuts an assembled design into pieces at its separations and groups the pieces into flying
 * bodies. create marks each cut, either at the body joint where a later stage begins or at the
 * root of the parallel stage it lets go. It then walks the components in order, so that each one
 * inherits its parent's piece or, in the stack, the piece of the last joint passed, and it shares
 * stage masses and motors among the pieces. leaders turns the parted flags into one leader per
 * piece, and mass_properties sums the pieces that share a leader, together with their motors.
 */
#include "qel_sim/pieces.hpp"

#include <algorithm>
#include <limits>

#include "qel_design/tree/layout.hpp"

namespace qel_sim::pieces {

std::expected<Pieces, SimError> Pieces::create(const qel_design::tree::Rocket& rocket,
                                               const qel_design::config::Assembly& assembly,
                                               std::span<const recovery::Separation> separations) {
  const auto& components = assembly.layout.components;
  const auto& stages = assembly.layout.stages;
  const std::vector<std::size_t> body = assembly.layout.body();
  // There is one piece per separation, plus piece 0, which holds the nose.
  const std::size_t count = separations.size() + 1;

  // Where each separation cuts: a joint of the stack (by its place in the body list), or the
  // root of the parallel stage it lets go.
  std::vector<std::optional<std::size_t>> joint_piece(body.size());
  std::vector<std::optional<std::size_t>> root_piece(components.size());
  Pieces out;
  out.parent_.assign(count, std::nullopt);
  out.side_.assign(count, 0);
  for (std::size_t k = 0; k < separations.size(); ++k) {
    const std::size_t b = separations[k].stage_boundary;
    const std::size_t piece = k + 1;
    // A parallel stage aft of the boundary is cut at its root: the first component of stage b + 1
    // whose parent lies in another stage. That piece is marked as a side piece.
    if (b + 1 < stages.size() && stages[b + 1].carrier_stage) {
      const auto root = std::find_if(components.begin(), components.end(), [&](const auto& c) {
        return c.stage == b + 1 && c.parent && components[*c.parent].stage != b + 1;
      });
      if (root == components.end()) {
        return std::unexpected(
            SimError::refusal("stage boundary of a separation (the parallel stage aft of it has no parts)",
                              static_cast<double>(b)));
      }
      root_piece[static_cast<std::size_t>(root - components.begin())] = piece;
      out.side_[piece] = 1;
    } else {
      // Otherwise the cut falls at the first body entry whose stage lies aft of b; for body stages
      // 0, 0, 1, 1 and b = 0, that is the third entry.
      const auto joint =
          std::find_if(body.begin(), body.end(), [&](std::size_t i) { return components[i].stage > b; });
      if (joint == body.end()) {
        return std::unexpected(SimError::refusal(
            "stage boundary of a separation (there is no stage aft of it)", static_cast<double>(b)));
      }
      joint_piece[static_cast<std::size_t>(joint - body.begin())] = piece;
    }
  }

  // Piece 0 opens the stack, and each joint passed below appends its piece, so the stack runs fore
  // to aft.
  out.stack_.push_back(0);
  out.component_pieces_.reserve(components.size());
  std::size_t current = 0;
  std::size_t body_place = 0;
  // A parent's piece must be known before its child is reached, since it is read from
  // component_pieces_. Parentless components are taken as the body entries, counted in order.
  for (std::size_t i = 0; i < components.size(); ++i) {
    std::size_t piece = current;
    if (const auto parent = components[i].parent) {
      piece = out.component_pieces_[*parent];
    } else {
      if (const auto joint = joint_piece[body_place]) {
        current = *joint;
        out.stack_.push_back(current);
      }
      piece = current;
      ++body_place;
    }
    // A parallel root records the piece it would have joined as its parent, then takes its own
    // piece, which its children inherit.
    if (const auto root = root_piece[i]) {
      out.parent_[*root] = piece;
      piece = *root;
    }
    out.component_pieces_.push_back(piece);
  }

  // A stage lying wholly in one piece adds its mass there. A split stage is refused if its mass is
  // overridden; otherwise it adds the total of each component whose parent is outside the stage.
  out.masses_.resize(count);
  for (std::size_t s = 0; s < stages.size(); ++s) {
    std::optional<std::size_t> only;
    bool one_piece = true;
    for (std::size_t i = 0; i < components.size(); ++i) {
      if (components[i].stage != s) continue;
      if (only && *only != out.component_pieces_[i]) one_piece = false;
      only = out.component_pieces_[i];
    }
    if (only && one_piece) {
      out.masses_[*only].push_back(stages[s].mass);
      continue;
    }
    const auto stated = std::find_if(rocket.stages.begin(), rocket.stages.end(),
                                     [&](const auto& stage) { return stage.id == stages[s].id; });
    if (stated != rocket.stages.end() && stated->overrides.any()) {
      return std::unexpected(
          SimError::missing("a parting through a stage whose mass is overridden (the override doesn't say "
                            "which piece its mass is in)",
                            stages[s].id));
    }
    for (std::size_t i = 0; i < components.size(); ++i) {
      const auto& c = components[i];
      if (c.stage != s || (c.parent && components[*c.parent].stage == s)) continue;
      out.masses_[out.component_pieces_[i]].push_back(c.total);
    }
  }

  out.motor_pieces_.reserve(assembly.motors.size());
  for (const auto& motor : assembly.motors) {
    const auto [index, mount] = assembly.layout.find(motor.mount);
    if (mount == nullptr)
      return std::unexpected(SimError::missing("a motor's mount is not in the design", motor.mount));
    out.motor_pieces_.push_back(out.component_pieces_[index]);
  }

  // Spans start at {max, 0}, so a piece with no components keeps that inverted span.
  out.stage_span_.assign(count, {std::numeric_limits<std::size_t>::max(), 0});
  for (std::size_t i = 0; i < components.size(); ++i) {
    auto& span = out.stage_span_[out.component_pieces_[i]];
    span.first = std::min(span.first, components[i].stage);
    span.second = std::max(span.second, components[i].stage);
  }
  return out;
}

std::vector<std::size_t> Pieces::leaders(std::span<const char> parted) const {
  auto has_parted = [&](std::size_t piece) {
    // Piece k + 1 reads flag k, and piece 0 never parts.
    return piece > 0 && piece - 1 < parted.size() && parted[piece - 1];
  };
  const std::size_t n = count();
  // Each parted joint starts a new body that the unparted joints aft of it follow; for stack 0, 1,
  // 2 with flags {false, true}, pieces 0 and 1 are led by 0 and piece 2 by 2.
  std::vector<std::size_t> stack_leader(n, 0);
  std::size_t running = 0;
  for (const std::size_t p : stack_) {
    if (p != 0 && has_parted(p)) running = p;
    stack_leader[p] = p == 0 ? 0 : running;
  }
  std::vector<std::size_t> out(n, 0);
  for (std::size_t p = 0; p < n; ++p) {
    // Up the chain of parents to a piece that leads itself or stands in the stack; the chain
    // has fewer links than there are pieces.
    std::size_t q = p;
    // A parted parallel piece leads itself and whatever hangs on it. The step bound stops a
    // looping chain, which leaves the leader at 0.
    for (std::size_t step = 0; step <= n; ++step) {
      if (!parent_[q]) {
        out[p] = stack_leader[q];
        break;
      }
      if (has_parted(q)) {
        out[p] = q;
        break;
      }
      q = *parent_[q];
    }
  }
  return out;
}

MassProperties Pieces::mass_properties(std::span<const std::size_t> leaders, std::size_t leader,
                                       const qel_design::config::Assembly& assembly,
                                       std::span<const std::optional<double>> ignitions_s, double t_s) const {
  std::vector<MassProperties> parts;
  for (std::size_t p = 0; p < masses_.size() && p < leaders.size(); ++p) {
    if (leaders[p] == leader) parts.insert(parts.end(), masses_[p].begin(), masses_[p].end());
  }
  // Motors are counted up to the shortest of the three lists; each adds its state at t_s given its
  // ignition time.
  const std::size_t motors = std::min({motor_pieces_.size(), assembly.motors.size(), ignitions_s.size()});
  for (std::size_t k = 0; k < motors; ++k) {
    const std::size_t piece = motor_pieces_[k];
    if (piece < leaders.size() && leaders[piece] == leader) {
      parts.push_back(assembly.motors[k].mass_properties_lit(ignitions_s[k], t_s));
    }
  }
  return MassProperties::combine(parts);
}

}  // namespace qel_sim::pieces
