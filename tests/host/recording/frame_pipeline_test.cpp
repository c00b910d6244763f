// The recording's pipeline: jobs come out in the order they went in whatever the encoders'
// speed, and a failed delivery stops it at once, told once, with nothing delivered after it.
#include "host/recording/private/frame_pipeline.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace zanfly::recording {
namespace {

TEST(FramePipeline, JobsComeOutInTheOrderTheyWentIn) {
  std::vector<MachineTime> out;
  {
    FramePipeline pipeline(
        4, 4,
        [](FrameJob& job) {
          // Uneven work, so that later jobs often finish first.
          volatile std::uint64_t spin = 0;
          for (std::uint64_t i = 0; i < (job.at % 7) * 20'000; ++i) {
            spin = spin + i;
          }
        },
        [&out](FrameJob& job) { out.push_back(job.at); }, [](const std::string&) {});
    for (MachineTime t = 0; t < 500; ++t) {
      FrameJob job;
      job.at = t;
      pipeline.push(std::move(job));
    }
    pipeline.close();
    EXPECT_LE(pipeline.mostInFlight(), 4U);
  }
  ASSERT_EQ(out.size(), 500U);
  for (MachineTime t = 0; t < 500; ++t) {
    ASSERT_EQ(out[t], t);
  }
}

TEST(FramePipeline, AFailedDeliveryStopsItToldOnceWithNothingDeliveredAfter) {
  std::vector<MachineTime> out;
  std::vector<std::string> failures;
  FramePipeline pipeline(
      2, 3, [](FrameJob&) {},
      [&out](FrameJob& job) {
        if (job.at == 5) {
          throw std::runtime_error("cannot write frame 5: No space left on device");
        }
        out.push_back(job.at);
      },
      [&failures](const std::string& reason) { failures.push_back(reason); });
  for (MachineTime t = 0; t < 50; ++t) {
    FrameJob job;
    job.at = t;
    pipeline.push(std::move(job));
  }
  pipeline.close();
  EXPECT_EQ(out, (std::vector<MachineTime>{0, 1, 2, 3, 4}));
  EXPECT_EQ(failures, std::vector<std::string>{"cannot write frame 5: No space left on device"});
  EXPECT_EQ(pipeline.failure(), failures.front());
  EXPECT_EQ(pipeline.delivered(), 5U);
}

}  // namespace
}  // namespace zanfly::recording
