/*
 * Runs SelectionCommands against a small store and checks which records become checked, which tree
 * boxes tick and which menu items are enabled. The fixture adds its files through the scan
 * interface with the catalogues hooked in, so records carry the type and folder nodes that the
 * commands work on. Tests look up records and nodes by file name and read the outcome back from
 * the store as a string of checked names. Checks and ticks last from one call to the next, so the
 * steps inside a test build on each other and keep their order.
 */
#include "browser/list_commands.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "browser/selection.h"
#include "support/scripted_front_end.h"

namespace qm {
namespace {

// Knows two extensions, so e.qmx finds no association. It still gets a type node of its own, which
// the tests use as a third type beside the two known ones.
class TwoTypes : public TypeAssociations {
 public:
  std::optional<TypeAssociation> Lookup(std::string_view extension) override {
    // The transparent comparator std::less<> lets find() take the string_view directly, without
    // building a std::string for each lookup.
    static const std::map<std::string, TypeAssociation, std::less<>> known = {
        {".doc", {"Word document", "application-msword"}}, {".jpg", {"JPEG image", "image-jpeg"}}};
    const auto found = known.find(extension);
    if (found == known.end()) return std::nullopt;
    return found->second;
  }
};

// Seven files in a small folder tree; the filter hides "hidden.doc".
//   \ a.doc b.jpg   \DOCS c.doc   \DOCS\SUB d.doc e.qmx hidden.doc   \PICS f.jpg
class ListCommandsTest : public ::testing::Test {
 protected:
  ListCommandsTest() {
    // Hooks and filter are set before the first file is added, so hidden.doc meets the filter as
    // it arrives.
    store.SetHooks(&catalogues);
    catalogues.SetFilter([this](const FoundFile& record) { return std::string(store.Text(record.name)) != "hidden.doc"; });
    store.BeginScan(ScanLimits{1'000'000, 512, false});
    // hidden.doc is added fourth, yet the tests expect it behind the six shown records: those fill
    // indexes 0 to 5, and code that walks the list can stop at FilesShown().
    const std::pair<const char*, const char*> files[] = {
        {"a.doc", "\\"},        {"b.jpg", "\\"},          {"c.doc", "\\DOCS"},  {"hidden.doc", "\\DOCS\\SUB"},
        {"d.doc", "\\DOCS\\SUB"}, {"e.qmx", "\\DOCS\\SUB"}, {"f.jpg", "\\PICS"}};
    for (const auto& [name, path] : files) {
      FoundFileInput input;
      input.name = name;
      input.path = path;
      // Count() grows with each file, so the starts differ: 100 for a.doc up to 106 for f.jpg.
      input.start = 100 + store.Count();
      store.AddFoundFile(input);
    }
    // Has to follow the loop, when FilesShown() has reached 6. The commands treat the records
    // below this index as the list.
    commands.SetListed(store.FilesShown());
  }

  // Searches hidden records too. An unknown name fails the test but returns 0, so the caller goes
  // on with a valid index.
  std::uint32_t Record(std::string_view name) const {
    for (std::uint32_t i = 0; i < store.Count(); ++i)
      if (store.Text(store.Record(i).name) == name) return i;
    ADD_FAILURE() << name;
    return 0;
  }
  std::uint32_t TypeOf(std::string_view name) const { return store.Record(Record(name)).type_node; }
  std::uint32_t FolderOf(std::string_view name) const { return store.Record(Record(name)).folder_node; }
  bool Checked(std::string_view name) const { return LoadMark(store.Record(Record(name)).checked) != 0; }
  // Puts a space after each name, the last one included, so expected strings end in a space and ""
  // means nothing is checked. Names come in store order, not in the order of checking.
  std::string CheckedNames() const {
    std::string names;
    for (std::uint32_t i = 0; i < store.Count(); ++i)
      if (LoadMark(store.Record(i).checked) != 0) names += std::string(store.Text(store.Record(i).name)) + " ";
    return names;
  }
  std::vector<std::string> Names(const std::vector<std::uint32_t>& rows) const {
    std::vector<std::string> names;
    for (const std::uint32_t row : rows) names.emplace_back(store.Text(store.Record(row).name));
    std::sort(names.begin(), names.end());
    return names;
  }

  // Members are constructed from top to bottom, and the later ones take the earlier ones as
  // arguments: the store before the catalogues, and both with the boxes before the commands.
  test::ScriptedFrontEnd front_end;
  OperationFlags flags;
  ResultStore store{front_end, flags, nullptr};
  TwoTypes associations;
  Catalogues catalogues{store, associations};
  TreeBoxes type_boxes, folder_boxes;
  SelectionCommands commands{store, catalogues, type_boxes, folder_boxes};
  using ListReach = SelectionCommands::ListReach;
  using NodeReach = SelectionCommands::NodeReach;
};

TEST_F(ListCommandsTest, ScopesListTheShownFilesOfATypeOrDirectlyInAFolder) {
  ASSERT_EQ(store.FilesShown(), 6u);
  const struct {
    ListScope scope;
    std::vector<std::string> names;
  } cases[] = {
      {{CatalogueKind::Types, kNoNode}, {"a.doc", "b.jpg", "c.doc", "d.doc", "e.qmx", "f.jpg"}},
      {{CatalogueKind::Types, TypeOf("a.doc")}, {"a.doc", "c.doc", "d.doc"}},  // not the hidden one
      {{CatalogueKind::Types, TypeOf("e.qmx")}, {"e.qmx"}},
      {{CatalogueKind::Folders, FolderOf("c.doc")}, {"c.doc"}},  // not its subfolder's
      {{CatalogueKind::Folders, catalogues.FoldersRoot()}, {"a.doc", "b.jpg"}},
  };
  for (const auto& c : cases) {
    std::vector<std::uint32_t> rows{99};
    rows.clear();
    // The range ends at FilesShown(), which keeps hidden.doc out of the .doc scope. Names() sorts
    // its result, so the order of the rows needs its own check below.
    CollectScopeRows(store, 0, store.FilesShown(), c.scope, rows);
    EXPECT_EQ(Names(rows), c.names);
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end())) << "scan order";
  }
}

TEST_F(ListCommandsTest, TypeBoxesCheckTheShownFilesOfTheirTypeAndTheRootFollows) {
  const std::uint32_t doc = TypeOf("a.doc"), jpg = TypeOf("b.jpg"), other = TypeOf("e.qmx");
  const std::uint32_t root = catalogues.TypesRoot();
  // ClickBox flips the box and returns its new state, true here and false for the root further
  // down. A type click leaves hidden.doc unchecked, unlike a folder click.
  EXPECT_TRUE(commands.ClickBox(CatalogueKind::Types, doc));
  EXPECT_EQ(CheckedNames(), "a.doc c.doc d.doc ");
  EXPECT_TRUE(type_boxes.Ticked(doc));
  EXPECT_FALSE(type_boxes.Ticked(root));
  commands.ClickBox(CatalogueKind::Types, jpg);
  commands.ClickBox(CatalogueKind::Types, other);
  EXPECT_TRUE(type_boxes.Ticked(root)) << "every shown file is checked";

  // The root unticks every type; a file checked alone ticks its type again.
  EXPECT_FALSE(commands.ClickBox(CatalogueKind::Types, root));
  EXPECT_EQ(CheckedNames(), "");
  EXPECT_FALSE(type_boxes.Ticked(doc) || type_boxes.Ticked(jpg) || type_boxes.Ticked(root));
  // Checking a record directly leaves the boxes as they were; SyncTypeBoxes brings them back in
  // line. With one of six shown files checked, the type ticks but the root doesn't.
  SetChecked(store.MutableRecord(Record("e.qmx")), true);
  commands.SyncTypeBoxes();
  EXPECT_TRUE(type_boxes.Ticked(other));
  EXPECT_FALSE(type_boxes.Ticked(root));
}

TEST_F(ListCommandsTest, AFolderBoxReachesEveryRecordOfItsSubtreeAndTicksTheirBoxes) {
  const std::uint32_t docs = FolderOf("c.doc"), sub = FolderOf("d.doc"), pics = FolderOf("f.jpg");
  // Set in advance so that the later uncheck has a skip mark to clear, on a record that isn't even
  // shown.
  StoreMark(store.MutableRecord(Record("hidden.doc")).skip, 1);
  EXPECT_TRUE(commands.ClickBox(CatalogueKind::Folders, docs));
  EXPECT_EQ(CheckedNames(), "c.doc d.doc e.qmx hidden.doc ");
  EXPECT_TRUE(folder_boxes.Ticked(docs) && folder_boxes.Ticked(sub));
  EXPECT_FALSE(folder_boxes.Ticked(pics) || folder_boxes.Ticked(catalogues.FoldersRoot()));
  EXPECT_FALSE(commands.ClickBox(CatalogueKind::Folders, docs));
  EXPECT_EQ(CheckedNames(), "");
  EXPECT_EQ(LoadMark(store.Record(Record("hidden.doc")).skip), 0) << "an uncheck forgets the skip";
  EXPECT_FALSE(folder_boxes.Ticked(sub));

  // Only the folder itself, then every folder.
  commands.RunNode(CatalogueKind::Folders, NodeReach::Node, docs, true);
  EXPECT_EQ(CheckedNames(), "c.doc ");
  EXPECT_TRUE(folder_boxes.Ticked(docs));
  EXPECT_FALSE(folder_boxes.Ticked(sub));
  // NodeReach::All needs no node, hence kNoNode. It reaches all seven records, hidden.doc
  // included.
  commands.RunNode(CatalogueKind::Folders, NodeReach::All, kNoNode, true);
  EXPECT_EQ(store.Count(), 7u);
  EXPECT_EQ(CheckedNames(), "a.doc b.jpg c.doc d.doc e.qmx f.jpg hidden.doc ");
  EXPECT_TRUE(folder_boxes.Ticked(pics) && type_boxes.Ticked(catalogues.TypesRoot()));
}

TEST_F(ListCommandsTest, NodeMenusEnableByTheShownFilesOrAnEmptyNodesOwnBox) {
  const std::uint32_t docs = FolderOf("c.doc"), sub = FolderOf("d.doc");
  auto enabling = [&](CatalogueKind tree, NodeReach reach, std::uint32_t node) {
    const CommandEnabling e = commands.NodeEnabling(tree, reach, node);
    return std::pair(e.select, e.deselect);
  };
  using P = std::pair<bool, bool>;
  EXPECT_EQ(enabling(CatalogueKind::Folders, NodeReach::Node, docs), P(true, false));
  EXPECT_EQ(enabling(CatalogueKind::Folders, NodeReach::Node, kNoNode), P(false, false)) << "beside the nodes";
  EXPECT_EQ(enabling(CatalogueKind::Folders, NodeReach::All, kNoNode), P(true, false));
  // Checks d.doc and e.qmx but not c.doc. \DOCS with its subfolders is therefore mixed and offers
  // both commands, while the type of e.qmx, its sole file, offers just deselect.
  commands.RunNode(CatalogueKind::Folders, NodeReach::Node, sub, true);
  EXPECT_EQ(enabling(CatalogueKind::Folders, NodeReach::Node, sub), P(false, true));
  EXPECT_EQ(enabling(CatalogueKind::Folders, NodeReach::NodeAndSubfolders, docs), P(true, true));
  EXPECT_EQ(enabling(CatalogueKind::Types, NodeReach::Node, TypeOf("e.qmx")), P(false, true));
  EXPECT_EQ(enabling(CatalogueKind::Types, NodeReach::All, kNoNode), P(true, true));

  // With none of its files shown, a node's own box decides.
  commands.SetListed(1);  // only a.doc shown
  ASSERT_EQ(std::string(store.Text(store.Record(0).name)), "a.doc");
  EXPECT_EQ(enabling(CatalogueKind::Folders, NodeReach::Node, docs), P(true, false));
  // Changes the box alone and leaves c.doc unchecked, so the switch from select to deselect can
  // come from nothing but the box.
  folder_boxes.Set(docs, true);
  EXPECT_EQ(enabling(CatalogueKind::Folders, NodeReach::Node, docs), P(false, true));
}

TEST_F(ListCommandsTest, ListMenuReachesTheHighlightedRowsTheirTypesAndFolders) {
  // Two rows that differ in both type and folder, so a command that used just the first row would
  // leave files out.
  const std::vector<std::uint32_t> rows{Record("a.doc"), Record("f.jpg")};
  auto enabling = [&](ListReach reach, std::uint32_t folder, bool on_row) {
    const CommandEnabling e = commands.ListEnabling(reach, rows, folder, on_row);
    return std::pair(e.select, e.deselect);
  };
  using P = std::pair<bool, bool>;
  for (const ListReach reach : {ListReach::Highlighted, ListReach::FileType, ListReach::Folder}) {
    EXPECT_EQ(enabling(reach, kNoNode, true), P(true, false));
    EXPECT_EQ(enabling(reach, kNoNode, false), P(false, false)) << "beside the rows";
  }

  commands.RunList(ListReach::Highlighted, true, std::span(rows).first(1), kNoNode);
  EXPECT_EQ(CheckedNames(), "a.doc ");
  EXPECT_EQ(enabling(ListReach::Highlighted, kNoNode, true), P(true, true));
  // a.doc is checked by now, but its type box isn't ticked because c.doc and d.doc are unchecked.
  // The file type item goes by the boxes, not by the highlighted rows.
  EXPECT_EQ(enabling(ListReach::FileType, kNoNode, true), P(true, false)) << "no type box ticked yet";

  commands.RunList(ListReach::FileType, true, rows, kNoNode);
  EXPECT_EQ(CheckedNames(), "a.doc b.jpg c.doc d.doc f.jpg ");
  EXPECT_EQ(enabling(ListReach::FileType, kNoNode, true), P(false, true));
  EXPECT_EQ(enabling(ListReach::EntireList, kNoNode, true), P(true, true));

  // In the folder view the folder items reach the view's folder.
  commands.RunList(ListReach::FolderAndSubfolders, false, rows, FolderOf("c.doc"));
  EXPECT_EQ(CheckedNames(), "a.doc b.jpg f.jpg ");
  // Without a view folder, the folders of the rows themselves count: the root with a.doc and
  // b.jpg, and \PICS with f.jpg.
  commands.RunList(ListReach::Folder, false, rows, kNoNode);
  EXPECT_EQ(CheckedNames(), "");
  EXPECT_EQ(enabling(ListReach::EntireList, kNoNode, false), P(true, false));
  // Needs no rows and no folder. hidden.doc stays unchecked because it lies outside the list,
  // whereas NodeReach::All on the folder tree would take it.
  commands.RunList(ListReach::EntireList, true, {}, kNoNode);
  EXPECT_EQ(CheckedNames(), "a.doc b.jpg c.doc d.doc e.qmx f.jpg ") << "the shown files";
}

}  // namespace
}  // namespace qm
