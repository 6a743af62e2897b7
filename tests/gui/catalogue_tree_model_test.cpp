// The catalogue tree model while a scan adds nodes between its syncs, under
// Qt's model tester, and the list's rows of one node while files arrive.
#include "browser/ui/catalogue_tree_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <string>
#include <vector>

#include "browser/ui/result_list_model.h"
#include "support/scripted_front_end.h"

namespace qm {
namespace {

// Fixed answers keep the type names independent of the desktop the tests run on.
class TwoTypes : public TypeAssociations {
 public:
  std::optional<TypeAssociation> Lookup(std::string_view extension) override {
    if (extension == ".txt") return TypeAssociation{"Text", ""};
    if (extension == ".dat") return TypeAssociation{"Data", ""};
    return std::nullopt;
  }
};

class CatalogueTreeModelTest : public ::testing::Test {
 protected:
  CatalogueTreeModelTest() {
    store.SetHooks(&guard);
    store.BeginScan(ScanLimits{1'000'000, 512, false});
  }
  void Add(std::string_view name, std::string_view path) {
    FoundFileInput input;
    input.name = name;
    input.path = path;
    input.start = 100 + store.Count();
    store.AddFoundFile(input);
    store.AnnounceCounts();  // as a scan does once it has added its files
  }
  // The tree as the model shows it: "label[child,child]".
  static std::string Shape(const QAbstractItemModel& model, const QModelIndex& parent = {}) {
    std::string text;
    for (int row = 0; row < model.rowCount(parent); ++row) {
      const QModelIndex index = model.index(row, 0, parent);
      if (row > 0) text += ",";
      text += index.data().toString().toStdString();
      if (model.rowCount(index) > 0) text += "[" + Shape(model, index) + "]";
    }
    return text;
  }

  // The order matters: the store uses the two members above it, the catalogues use the store, and
  // the guard uses the catalogues. Destruction runs the other way round.
  test::ScriptedFrontEnd front_end;
  OperationFlags flags;
  ResultStore store{front_end, flags, nullptr};
  TwoTypes associations;
  Catalogues catalogues{store, associations};
  CatalogueGuard guard{catalogues};
};

TEST_F(CatalogueTreeModelTest, NodesAddedBetweenSyncsJoinAtTheirPlace) {
  CatalogueTreeModel folders(guard, CatalogueKind::Folders);
  CatalogueTreeModel types(guard, CatalogueKind::Types);
  // In fatal mode a wrong row signal aborts inside the Sync that sent it, not at a later
  // comparison.
  QAbstractItemModelTester folder_check(&folders, QAbstractItemModelTester::FailureReportingMode::Fatal);
  QAbstractItemModelTester type_check(&types, QAbstractItemModelTester::FailureReportingMode::Fatal);
  Add("a.txt", "\\M");
  folders.Sync();
  types.Sync();
  EXPECT_EQ(Shape(folders), "\\ Root[M]");
  // New folders before, between and below the known ones, some in one batch.
  Add("b.txt", "\\Z\\Y");
  Add("c.dat", "\\B");
  folders.Sync();
  Add("d.txt", "\\M\\K");
  Add("e.txt", "\\A");
  folders.Sync();
  types.Sync();
  EXPECT_EQ(Shape(folders), "\\ Root[A,B,M[K],Z[Y]]");
  // Four of the five files end in .txt. The types were last synced after the first file, so this
  // one sync has to take in four new files and a new type.
  EXPECT_EQ(Shape(types), "All Files (5)[Data (1),Text (4)]");

  // A new scan: nothing until the trees are refilled, then the new ones.
  folders.Detach();
  // The store still holds the old scan here, so a sync alone must not bring its nodes back.
  folders.Sync();
  EXPECT_EQ(folders.rowCount(), 0) << "the old tree is not shown again";
  store.BeginScan(ScanLimits{1'000'000, 512, false});
  Add("f.txt", "\\Q");
  folders.Sync();
  types.Sync();
  EXPECT_EQ(Shape(folders), "\\ Root[Q]");
  EXPECT_EQ(Shape(types), "All Files (1)[Text (1)]");
  EXPECT_EQ(folders.IndexOf(folders.RootNode()).data().toString(), QStringLiteral("\\ Root"));
}

TEST_F(CatalogueTreeModelTest, TheListShowsTheFilesOfItsNodeAsTheyArrive) {
  ResultListModel list(store);
  Add("a.txt", "\\M");
  Add("b.dat", "\\M");
  list.Refresh();
  const std::uint32_t txt = store.Record(0).type_node;
  list.SetScope(ListScope{CatalogueKind::Types, txt});
  ASSERT_EQ(list.rowCount(), 1);
  Add("c.dat", "\\M");
  Add("d.txt", "\\N");
  list.Refresh();
  ASSERT_EQ(list.rowCount(), 2);
  // RowOf takes a store index. The .txt files are records 0 and 3, so record 3 is row 1, and the
  // .dat file at record 2 has no row.
  EXPECT_EQ(list.RowOf(3), 1);
  EXPECT_EQ(list.RowOf(2), -1);
  // Four although the list has two rows: choosing a node narrows the rows, not this count.
  EXPECT_EQ(list.CountShownSelection().unchecked, 4u) << "the selection counts every shown file";
  list.SetScope(ListScope{CatalogueKind::Folders, store.Record(0).folder_node});
  EXPECT_EQ(list.rowCount(), 3);
}

}  // namespace
}  // namespace qm
