/*
 * Checks the whole text that FormatError::to_string gives for each kind of error, one case per
 * kind, so any change to a message's wording must be made here too.
 */
#include "qel_format/error.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qel_format {
namespace {

TEST(FormatError, FormsEachMessage) {
  struct Case {
    FormatError error;
    std::string message;
  };
  // In each Version case the first pair is the document's version and the second the reader's; 0.3
  // and 1.0 lie above the reader's 0.2 and get the newer-program ending, while 0.0 lies below the
  // oldest migrated version and names 0.1 instead.
  const Case cases[] = {
      {FormatError::NotJson{"expected value at line 1 column 1"},
       "not JSON: expected value at line 1 column 1"},
      {FormatError::NotDesign{"missing"},
       "not an QEL design: the document's \"format\" is missing, not \"qel-design\""},
      {FormatError::Version{{0, 3}, {0, 2}},
       "the document is version 0.3, and this reader takes version 0.2: it was written by a newer program"},
      {FormatError::Version{{1, 0}, {0, 2}},
       "the document is version 1.0, and this reader takes version 0.2: it was written by a newer program"},
      {FormatError::Version{{0, 0}, {0, 2}},
       "the document is version 0.0, and this reader takes version 0.2 and migrates from 0.1 on"},
      {FormatError::Invalid{"it has no \"version\""}, "not a valid QEL design 0.2: it has no \"version\""},
      {FormatError::RoundTrip{"x"}, "the design does not read back the same from its JSON: x"},
      {FormatError::OrkWrite{"x"}, "the .ork could not be written: x"},
      {FormatError::Container{"x"}, "not a valid .qelz: x"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.to_string(), c.message);
}

}  // namespace
}  // namespace qel_format
