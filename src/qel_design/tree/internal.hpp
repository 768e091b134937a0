#pragma once
// What the placement code in tree/ shares among its files; nothing outside tree/ includes it.
#include <cstddef>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qel_design/tree.hpp"
#include "qel_design/tree/layout.hpp"

namespace qel_design::tree {

// A parallel stage turned into a pod-set component hanging on its carrying tube.
struct ParallelPod {
  std::size_t stage = 0;  // the parallel stage's index
  Component component;
};

// The parallel stages recorded under the id of the body tube that carries them, in stage order.
using ParallelByCarrier = std::map<std::string, std::vector<ParallelPod>, std::less<>>;

// A parallel stage as placed on one instance of its carrying tube: its mass with everything in
// it, and its extent (the pod set's station and station + length).
struct ParallelRecord {
  std::size_t stage = 0;
  MassProperties mass;
  double fore_m = 0.0;
  double aft_m = 0.0;
};

// Adds `id` to the ids seen; an empty or repeated id fails with the Ids error.
std::expected<void, DesignError> unique(std::set<std::string, std::less<>>& ids, std::string_view id);

// Checks one component and, recursively, its children.
std::expected<void, DesignError> check_node(std::set<std::string, std::less<>>& ids,
                                            const Component& component, std::optional<PartKind> parent,
                                            std::size_t depth, bool inside_pod);

// Sets the automatic body radii of a body stack: the stack's parts (changed in place) and, for
// each, the component whose `auto` list and id it has.
std::expected<void, DesignError> resolve_body_radii(std::span<Part> parts,
                                                    std::span<const Component* const> members);
// Sets the automatic shoulder radii of the same stack, after its body radii.
std::expected<void, DesignError> resolve_shoulders(std::span<Part> parts,
                                                   std::span<const Component* const> members);

// Places what is attached to the component whose placed entry is `placed[index]` (its children,
// then the parallel stages it carries), appending their entries and the parallel stages' records;
// gives the component's mass with everything attached, one instance, after its overrides.
std::expected<MassProperties, DesignError> finish(std::vector<PlacedComponent>& placed, std::size_t index,
                                                  const Component& component,
                                                  const ParallelByCarrier& parallel,
                                                  std::vector<ParallelRecord>& records);

// The part's mass properties with its fore end at `station_m`, or its error wrapped with `id`.
std::expected<MassProperties, DesignError> place(const Part& part, std::string_view id, double station_m);

// Where a part repeats what it holds: a cluster's tubes, a pod set's pods, else one copy.
std::expected<std::vector<Placement>, DesignError> repeats(const Part& part);
std::vector<Placement> one_copy();

// A packed part's packing filled with the overriding mass, fore end at `station_m`; any other part,
// or no override, gives `m` unchanged.
std::expected<MassProperties, DesignError> packed_for_override(const Part& part,
                                                               std::optional<double> mass_kg,
                                                               const MassProperties& m, double station_m);

// An outer placement composed with an inner one.
Placement compose(const Placement& outer, const Placement& inner);

}  // namespace qel_design::tree
