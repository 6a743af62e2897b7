/*
 * Queues hand-made folders and checks what comes out: entries that share their first two numbers
 * compete by the fourth, so {7, 0} and {7, 1} stay separate folders.
 */
#include "scan/directory_queue.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(DirectoryQueue, KeepsTheNewerEntryOfAFolderAndHandsEachOutOnce) {
  DirectoryQueue queue;
  queue.QueueDirectory({7, 0, "\\Old\\", 200, 2});
  queue.QueueDirectory({9, 0, "\\Other\\", 100, 2});
  queue.QueueDirectory({7, 0, "\\Older\\", 150, 3});  // older: ignored
  queue.QueueDirectory({7, 0, "\\New\\", 200, 4});    // not older: replaces
  queue.QueueDirectory({7, 1, "\\Record 7 extension 1\\", 0, 5});

  ASSERT_EQ(queue.Size(), 3u);
  const auto first = queue.NextQueuedDirectory();
  ASSERT_TRUE(first);
  // The replacement takes over the place of the entry it replaces, so it comes out before
  // "\\Other\\", which was queued ahead of it.
  EXPECT_EQ(first->path, "\\New\\");
  EXPECT_EQ(first->parent, 4u);
  EXPECT_EQ(queue.NextQueuedDirectory()->path, "\\Other\\");
  EXPECT_EQ(queue.NextQueuedDirectory()->key_extension, 1u);
  queue.QueueDirectory({7, 0, "\\Again\\", 300, 6});  // already taken
  EXPECT_FALSE(queue.NextQueuedDirectory());
}

TEST(DirectoryQueue, DeletionMarksInPathsShowAsUnderscores) {
  DirectoryQueue queue;
  // 0xE5 followed by 'L' is not valid UTF-8, while 0xE5 0x9B 0xBE is one whole character and must
  // survive.
  queue.QueueDirectory({5, 0, "\\\xE5LD\\\xE5\x9B\xBE\\", 0, 0});  // a mark, then U+56FE
  EXPECT_EQ(queue.NextQueuedDirectory()->path, "\\_LD\\\xE5\x9B\xBE\\");
}

}  // namespace
}  // namespace qm
