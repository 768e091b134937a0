// Read tracking: what a recording returns, and what it leaves on the thread.
#include "qel_io/ork/reads.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "qel_io/ork/document.hpp"

namespace qel_io::ork::reads {
namespace {

using document::Element;

// Entries are keyed by element and name, with an attribute noted under its name prefixed by @.
// That is why f's @b is asked but its plain b is not, and why x noted on e says nothing of f.
TEST(OrkReads, AskedIsPerElementAndNameUntilForgotten) {
  const Element e{"e", {}, {}};
  const Element f{"f", {}, {}};
  note(e, "x");  // no recording: no trace
  auto [value, set] = recording([&] {
    note(e, "x");
    note(e, "kept");
    note(e, "kept");
    note_attribute(e, "a");
    forget(e, "@a");
    note(e, "y");
    forget(e, "y");
    note(e, "y");  // a forget is final
    forget(e, "never-noted");
    note_attribute(f, "b");
    return 7;
  });
  EXPECT_EQ(value, 7);
  EXPECT_TRUE(asked(set, e, "x"));
  EXPECT_TRUE(asked(set, e, "kept"));
  EXPECT_FALSE(asked(set, f, "x"));
  EXPECT_FALSE(asked(set, e, "z"));
  EXPECT_FALSE(asked(set, e, "@a"));
  EXPECT_FALSE(asked(set, e, "y"));
  EXPECT_FALSE(asked(set, e, "never-noted"));
  EXPECT_TRUE(asked(set, f, "@b"));
  EXPECT_FALSE(asked(set, f, "b"));  // a tag and an attribute of one name are apart
  // There are eight entries, though only three pairs test as asked, so the set also holds entries
  // that asked reports false.
  EXPECT_EQ(set.size(), 8u);

  // A new recording starts with nothing: the previous set is not carried over.
  auto [again, fresh] = recording([] { return 0; });
  EXPECT_EQ(fresh.size(), 0u);
}

// A nested recording keeps its own notes, and the outer one resumes once it returns, so inside is
// found only in the inner set.
TEST(OrkReads, NestedRecordingKeepsItsOwnEntries) {
  const Element e{"e", {}, {}};
  auto [inner, outer] = recording([&] {
    note(e, "before");
    auto nested = recording([&] {
      note(e, "inside");
      return 1;
    });
    note(e, "after");
    return nested.second;
  });
  EXPECT_TRUE(asked(inner, e, "inside"));
  EXPECT_EQ(inner.size(), 1u);
  EXPECT_TRUE(asked(outer, e, "before"));
  EXPECT_TRUE(asked(outer, e, "after"));
  EXPECT_FALSE(asked(outer, e, "inside"));
  EXPECT_EQ(outer.size(), 2u);
}

// The recording that throws loses its notes, and the outer recording still takes the notes made
// after the throw.
TEST(OrkReads, AThrowRestoresTheSlot) {
  const Element e{"e", {}, {}};
  auto [ignored, outer] = recording([&] {
    note(e, "before");
    EXPECT_THROW(recording([&]() -> int {
                   note(e, "lost");
                   throw std::runtime_error("stop");
                 }),
                 std::runtime_error);
    note(e, "after");
    return 0;
  });
  EXPECT_EQ(outer.size(), 2u);
  EXPECT_FALSE(asked(outer, e, "lost"));

  // A throw from a top-level recording leaves no recording running, so the following note is
  // dropped and the next recording starts empty.
  EXPECT_THROW(recording([&]() -> int { throw std::runtime_error("stop"); }), std::runtime_error);
  note(e, "idle again");  // dropped: no recording runs
  auto [zero, empty] = recording([] { return 0; });
  EXPECT_EQ(empty.size(), 0u);
}

// Recording state belongs to the thread that started it, so the joined thread's note lands
// nowhere.
TEST(OrkReads, EachThreadRecordsApart) {
  const Element e{"e", {}, {}};
  auto [value, set] = recording([&] {
    note(e, "here");
    std::thread([&] { note(e, "there"); }).join();  // that thread records nothing
    return 0;
  });
  EXPECT_TRUE(asked(set, e, "here"));
  EXPECT_FALSE(asked(set, e, "there"));
}

}  // namespace
}  // namespace qel_io::ork::reads
