#pragma once
// The pieces a design comes apart into at its separations, and the bodies they make: the pieces
// that still fly together once some of the separations have happened. Separation k makes piece
// k + 1; piece 0 holds the nose. A body is named by its leader piece.
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "qel_design/config.hpp"
#include "qel_design/mass.hpp"
#include "qel_design/tree.hpp"
#include "qel_sim/error.hpp"
#include "qel_sim/recovery.hpp"

namespace qel_sim::pieces {

using error::SimError;
using qel_design::mass::MassProperties;

class Pieces {
 public:
  // Cuts the assembled design at every separation; the tree gives the stages' overrides.
  static std::expected<Pieces, SimError> create(const qel_design::tree::Rocket& rocket,
                                                const qel_design::config::Assembly& assembly,
                                                std::span<const recovery::Separation> separations);

  // The leader of the body each piece belongs to, given which separations have happened (one
  // flag per separation; missing flags are false).
  std::vector<std::size_t> leaders(std::span<const char> parted) const;

  // The body led by `leader`: its pieces' masses and the state at t of every placed motor on it.
  MassProperties mass_properties(std::span<const std::size_t> leaders, std::size_t leader,
                                 const qel_design::config::Assembly& assembly,
                                 std::span<const std::optional<double>> ignitions_s, double t_s) const;

  std::size_t count() const { return side_.size(); }
  // The piece a parallel stage's piece hangs on; none for the nose's piece and those made at a joint.
  const std::vector<std::optional<std::size_t>>& parents() const { return parent_; }
  // Whether each piece was made at a parallel stage.
  const std::vector<char>& side() const { return side_; }
  // The pieces along the body stack, fore to aft.
  const std::vector<std::size_t>& stack() const { return stack_; }
  const std::vector<std::vector<MassProperties>>& masses() const { return masses_; }
  // Per placed motor, the piece of its mount.
  const std::vector<std::size_t>& motor_pieces() const { return motor_pieces_; }
  // Per piece, its components' lowest and highest stage.
  const std::vector<std::pair<std::size_t, std::size_t>>& stage_spans() const { return stage_span_; }
  // Per placed component, its piece.
  const std::vector<std::size_t>& component_pieces() const { return component_pieces_; }

 private:
  Pieces() = default;

  std::vector<std::optional<std::size_t>> parent_;
  std::vector<char> side_;
  std::vector<std::size_t> stack_;
  std::vector<std::vector<MassProperties>> masses_;
  std::vector<std::size_t> motor_pieces_;
  std::vector<std::pair<std::size_t, std::size_t>> stage_span_;
  std::vector<std::size_t> component_pieces_;
};

}  // namespace qel_sim::pieces
