#include "qel_py/rocket.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "qel_py/file.hpp"

namespace qel_py::rocket {
namespace {

namespace fs = std::filesystem;

std::string fixture_path(const std::string& relative) { return std::string(QEL_FIXTURES_DIR) + "/" + relative; }

// A scratch directory of its own for each test, removed afterwards.
class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("qel_py_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
            std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string write(const std::string& name, const std::string& bytes) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  fs::path dir_;
};

TEST_F(Files, ReadsTheWholeFileBeforeLookingAtItsName) {
  const std::string eng = read_text_file(fixture_path("motors/Loki_K830-SF.eng")).value();
  const auto upper = motor_from_file(write("X.ENG", eng));
  ASSERT_TRUE(upper) << upper.error();
  EXPECT_EQ(*upper, *qel::motor::Motor::from_eng(eng));

  const std::string txt = write("x.txt", eng);
  EXPECT_EQ(motor_from_file(txt).error(), txt + ": a motor file is a RASP .eng or a RockSim .rse");
  const std::string bare = write("eng", eng);
  EXPECT_EQ(motor_from_file(bare).error(), bare + ": a motor file is a RASP .eng or a RockSim .rse");

  // A missing or unreadable file fails on reading, whatever its extension.
  for (const std::string name : {"missing.eng", "missing.txt"}) {
    const std::string path = (dir_ / name).string();
    EXPECT_EQ(motor_from_file(path).error(), path + ": No such file or directory");
  }
  EXPECT_EQ(motor_from_file(dir_.string()).error(), dir_.string() + ": Is a directory");
  const std::string latin1 = write("latin1.eng", "; caf\xe9\n");
  EXPECT_EQ(motor_from_file(latin1).error(), latin1 + ": invalid UTF-8 at byte 5");
  EXPECT_EQ(motor_from_file(std::string("a\0b.eng", 7)).error(), std::string("a\0b.eng", 7) + ": the path holds a NUL byte");

  // The readers' own errors don't carry the path.
  EXPECT_EQ(motor_from_file(write("empty.eng", "")).error(), "the motor file holds 0 motors, not one");
  const auto rse = motor_from_file(fixture_path("motors/rse_motor_example_file.rse"));
  ASSERT_TRUE(rse) << rse.error();
}

TEST(Extension, IsTheLastOfTheFileName) {
  struct Case {
    const char* path;
    const char* extension;
  };
  const Case cases[] = {{"a/b/X.ENG", "eng"}, {"m.tar.RsE", "rse"}, {"dir.eng/file", ""}, {".eng", ""},
                        {"a/.eng", ""},       {"x.", ""},          {"..eng", "eng"},      {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(extension(c.path), c.extension) << c.path;
}

TEST(MotorRepr, QuotesTheDesignation) {
  const auto motor = *qel::motor::Motor::from_catalog("h54");
  EXPECT_EQ(motor_repr(motor), "Motor(\"168H54-10A\")");
  const auto quoted = *qel::motor::Motor::create("H\"5\\4\t", *motor.motor(), 0.029, 0.187);
  EXPECT_EQ(motor_repr(quoted), "Motor(\"H\\\"5\\\\4\\t\")");
}

}  // namespace
}  // namespace qel_py::rocket
