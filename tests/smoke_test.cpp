#include <gtest/gtest.h>

#include "TestSupport.h"

using testsupport::runProgram;

// The program is found through the build and run one level below the source root, where the
// built-in path "../myfile.aneu" names the sample, as it does from a build directory placed
// there; the build itself may be anywhere.
TEST(SampleMesh, RunsOnTheDefaultPathOneLevelBelowTheSample) {
  const auto run =
      runProgram(testsupport::meshprobeBinary(), {}, testsupport::sourceDir() + "/meshes");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("File ../myfile.aneu was opened successfully!"), std::string::npos);
}
