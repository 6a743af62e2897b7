// The scan session's opening as a job of its own: the job opens a fixture
// image and hands it back without touching the session or calling onto the
// main thread; the session takes it only when asked, and keeps the results
// on show with their source on every other outcome.
#include "session/scan_session.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/fixtures.h"
#include "support/scripted_front_end.h"
#include "support/temp_dir.h"

namespace qm {
namespace {

class ScanSessionOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    first_ = files_.WriteFile("first.img", test::ReadGzFixture("fat16.img.gz"));
    second_ = files_.WriteFile("second.img", test::ReadGzFixture("fat12.img.gz"));
    ASSERT_EQ(session_.OpenForScan(first_, ScanSettings{}).outcome, OpenOutcome::Opened);
    JobContext context = session_.Context();
    ASSERT_EQ(session_.ScanJob(first_).run(context), JobEnd::Completed);
    ASSERT_TRUE(session_.Results());
    front_end_.main_thread_calls = 0;
    front_end_.messages.clear();
  }

  // Runs the open job of `path` as the runner would; `cancel_meanwhile`
  // stands for the user's cancel while the device opens.
  JobEnd RunOpen(const std::string& path, bool cancel_meanwhile = false) {
    session_.flags.cancel = false;
    JobContext context = session_.Context();
    Job job = session_.OpenJob(path, ScanSettings{}, opened_);
    if (cancel_meanwhile) session_.flags.cancel = true;
    return job.run(context);
  }

  // The results of the first image are still on show, with their source.
  void ExpectFirstKept() {
    EXPECT_TRUE(session_.Results());
    EXPECT_EQ(session_.Scanned().device_path, first_);
    EXPECT_TRUE(session_.FileData());
  }

  test::TempDir files_, state_;
  std::string first_, second_;
  test::ScriptedFrontEnd front_end_;
  ScanSession session_{front_end_, state_.path()};
  std::shared_ptr<OpenedSource> opened_ = std::make_shared<OpenedSource>();
};

TEST_F(ScanSessionOpenTest, TheOpenedSourceIsTakenOnlyWhenAskedAndTheOldResultsGoThen) {
  ASSERT_EQ(RunOpen(second_), JobEnd::Completed);
  EXPECT_EQ(opened_->outcome, OpenOutcome::Opened);
  EXPECT_EQ(front_end_.main_thread_calls, 0) << "the job calls nothing on the main thread";
  ExpectFirstKept();

  ASSERT_TRUE(session_.AdoptOpened(*opened_));
  EXPECT_FALSE(session_.Results());
  EXPECT_EQ(session_.Scanned().device_path, second_);
  JobContext context = session_.Context();
  EXPECT_EQ(session_.ScanJob(second_).run(context), JobEnd::Completed);
  EXPECT_TRUE(session_.Results());
}

TEST_F(ScanSessionOpenTest, ASourceThatDoesNotOpenOrACancelChangesNothing) {
  EXPECT_EQ(RunOpen(files_.File("gone.img").string()), JobEnd::Failed);
  EXPECT_EQ(opened_->outcome, OpenOutcome::Abandoned);
  ASSERT_EQ(front_end_.messages.size(), 1u);
  EXPECT_EQ(front_end_.messages[0].text, "The selected image could not be opened.");
  EXPECT_FALSE(session_.AdoptOpened(*opened_));
  ExpectFirstKept();

  EXPECT_EQ(RunOpen(second_, true), JobEnd::Cancelled);
  EXPECT_FALSE(session_.AdoptOpened(*opened_));
  ExpectFirstKept();

  // A cancel that comes once the job has opened the source, before the
  // session takes it, keeps the results on show too.
  ASSERT_EQ(RunOpen(second_), JobEnd::Completed);
  session_.flags.cancel = true;
  EXPECT_FALSE(session_.AdoptOpened(*opened_));
  ExpectFirstKept();
  EXPECT_EQ(front_end_.main_thread_calls, 0);
}

}  // namespace
}  // namespace qm
