#pragma once
// What the model's build shares with its supersonic part.
#include <cstddef>
#include <optional>
#include <span>
#include <variant>

#include "qel_aero/afterbody.hpp"
#include "qel_aero/drag.hpp"
#include "qel_aero/model.hpp"
#include "qel_design/shapes.hpp"
#include "qel_design/tree.hpp"

namespace qel_aero::model {

// Records, body by body while the model is built, the run of main bodies from the nose that
// the shock-expansion method handles.
class RunRecorder {
 public:
  explicit RunRecorder(double rocket_length_m) : length_m_(rocket_length_m) {}

  // The next main-body component; `profile` is a nose cone's or transition's.
  void add(const qel_design::tree::Part& part, const BodyAero& body,
           const std::optional<qel_design::shapes::Profile>& profile);

  // The run, with the bodies behind it in its boattails' wake, or why there is none.
  std::variant<SupersonicRun, SupersonicFallback> finish(
      std::span<const BodyAero> bodies, std::span<const drag::ComponentDragTerms> terms,
      std::span<const afterbody::BodyElement> elements) const;

 private:
  void add_segment(BodySegment segment, const BodyAero& body, bool boattail);

  SupersonicRun run_;
  double length_m_ = 0;
  double end_m_ = 0;  // of the last segment
  std::size_t seen_ = 0;
  bool closed_ = false;
  bool after_boattail_ = false;
};

}  // namespace qel_aero::model
