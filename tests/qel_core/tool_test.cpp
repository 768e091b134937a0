#include "qel_core/tool.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qel_core::tool {
namespace {

TEST(Tool, IsStamp) {
  struct Case {
    std::string text;
    bool stamp;
  };
  const Case cases[] = {
      {"Written by Kelvara QEL 0.1.0 motor export", true},
      {"Written by QEL Sim 0.1.0 motor export", true},
      {"Written by QEL Sim 2 (kelvara.qel)", true},
      {" \t Written by QEL Sim 0.1.0-dev+abc motor export\xe3\x80\x80", true},  // trimmed first
      {"Written by Kelvara QEL 0.1.0 (kelvara.qel)", false},  // a pairing that is not a stamp
      {"Written by Kelvara QEL v0.1 motor export", false},    // version must start with a digit
      {"Written by Kelvara QEL  motor export", false},        // empty version
      {"Written by Kelvara QEL 0 1 motor export", false},     // white space inside the version
      {"Written by Kelvara QEL 0.1\xc2\xa0"
       "1 motor export",
       false},
      {"x Written by Kelvara QEL 0.1.0 motor export", false},  // nothing before
      {"Written by Kelvara QEL 0.1.0 motor export.", false},   // nothing after
      {"written by kelvara qel 0.1.0 motor export", false},    // letter case counts
      {"Pro54-3G White 1281-K360", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_stamp(c.text), c.stamp) << c.text;
}

}  // namespace
}  // namespace qel_core::tool
