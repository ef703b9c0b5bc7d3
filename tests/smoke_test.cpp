#include <gtest/gtest.h>

#include "TestSupport.h"

using testsupport::runProgram;

TEST(SampleMesh, RunsFromTheBuildDirectoryOnTheDefaultPath) {
  const auto run =
      runProgram(testsupport::meshprobeBinary(), {}, testsupport::sourceDir() + "/build");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("File ../myfile.aneu was opened successfully!"), std::string::npos);
}
