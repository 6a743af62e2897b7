/*
 * Checks how found files are sorted into a tree of types and a tree of folders. The fixture hooks
 * the catalogues into a result store and begins a scan; each added file then passes through the
 * store to the catalogues, which leave node numbers and texts on the record and counts in the tree
 * labels. The tests read back both sides and compare them. A fixed association table keeps the
 * expected type names the same on any machine, while the last test asks the desktop's own MIME
 * database.
 */
#include "browser/catalogues.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/scripted_front_end.h"

namespace qm {
namespace {

// A small association table standing in for the desktop's MIME database.
class FakeAssociations : public TypeAssociations {
 public:
  // The keys are lower case and matched exactly, so photo.JPG gets its type just because the
  // catalogues lower the extension before asking. std::less<> lets the map be searched with a
  // string_view without building a string first.
  std::optional<TypeAssociation> Lookup(std::string_view extension) override {
    ++lookups;
    static const std::map<std::string, TypeAssociation, std::less<>> known = {
        {".doc", {"Word document", "application-msword"}},
        {".xls", {"Excel spreadsheet", "application-vnd.ms-excel"}},
        {".jpg", {"JPEG image", "image-jpeg"}},
        {".m4a", {"MPEG-4 audio", "audio-mp4"}},
        {".long", {"A description that is much longer than thirty-nine characters", ""}},
    };
    const auto found = known.find(extension);
    if (found == known.end()) return std::nullopt;
    return found->second;
  }
  int lookups = 0;
};

TEST(CatalogueTypes, ExtensionAndDescriptionOfANewFile) {
  test::ScriptedFrontEnd front_end;
  OperationFlags flags;
  ResultStore store(front_end, flags, nullptr);
  FakeAssociations associations;
  Catalogues catalogues(store, associations);
  // The length limit counts the dot: 18 characters after it make an extension of 19, which is
  // kept, while one character more makes the name count as having no extension at all.
  const std::string dot18 = "x." + std::string(18, 'e');
  const std::string dot19 = "x." + std::string(19, 'e');
  // The extension keeps the case it has in the name, even though the lookup ignores case. song.m4a
  // comes out as iTunes Audio although the table says MPEG-4 audio, so the catalogues' own name
  // wins there. A type without a name is marked other and described by its extension without the
  // dot, or by File when there is none.
  const struct {
    std::string name, extension, description;
    bool other;
  } cases[] = {
      {"report.DOCX", ".DOCX", "Word document", false},  // looked up as .doc
      {"old.doc", ".doc", "Word document", false},
      {"photo.JPG", ".JPG", "JPEG image", false},
      {"song.m4a", ".m4a", "iTunes Audio", false},
      {"data.qmx", ".qmx", "qmx", true},  // no name for the type: the bare extension
      {"README", "", "File", true},
      {".profile", "", "File", true},  // its only dot is its first character
      {"archive.tar.gz", ".gz", "gz", true},
      {dot18, "." + std::string(18, 'e'), std::string(18, 'e'), true},
      {dot19, "", "File", true},
      {"a.long", ".long", "A description that is much longer than ", false},  // 39 characters
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Works from the name alone, so this test sets no hooks, begins no scan and adds no record.
    const FileType type = catalogues.ClassifyName(c.name);
    EXPECT_EQ(type.extension, c.extension);
    EXPECT_EQ(type.description, c.description);
    EXPECT_EQ(type.other, c.other);
  }
}

class CataloguesTest : public ::testing::Test {
 protected:
  CataloguesTest() {
    // The hooks are set before the scan begins, so the catalogues take part from its start and see
    // the first file added.
    store.SetHooks(&catalogues);
    store.BeginScan(ScanLimits{1'000'000, 512, false});
  }
  void Add(std::string_view name, std::optional<std::string_view> path = "\\",
           std::uint8_t condition = kConditionModerate) {
    FoundFileInput input;
    input.name = name;
    input.path = path;
    // The start follows the count, so the files of one scan get different starts: 100 for the
    // first, 101 for the second.
    input.start = 100 + store.Count();
    input.condition = condition;
    store.AddFoundFile(input);
    store.AnnounceCounts();  // as a scan does once it has added its files
  }
  std::string TypeLabel(std::uint32_t node) { return catalogues.Types().Node(node).label; }
  std::vector<std::string> ChildLabels(const CatalogueTree& tree, std::uint32_t node) {
    std::vector<std::string> labels;
    for (const std::uint32_t child : tree.Node(node).children) labels.push_back(tree.Node(child).label);
    return labels;
  }
  // Searches afresh on each call, because a record can change its slot while a filter is on.
  // Returns the first record with that name, or null when there is none.
  const FoundFile* Named(const std::string& name) {
    for (std::uint32_t i = 0; i < store.Count(); ++i)
      if (store.Text(store.Record(i).name) == name) return &store.Record(i);
    return nullptr;
  }

  // Members are built in this order and destroyed in reverse. The store refers to the front end
  // and the flags, and the catalogues to the store and the associations, so each must stay below
  // what it uses.
  test::ScriptedFrontEnd front_end;
  OperationFlags flags;
  ResultStore store{front_end, flags, nullptr};
  FakeAssociations associations;
  Catalogues catalogues{store, associations};
};

TEST_F(CataloguesTest, FilesOfOneTypeShareANodeAndCountInItsLabel) {
  Add("report.DOCX");
  Add("old.doc");
  Add("photo.jpg");
  Add("data.qmx");
  Add("notes");
  Add("song.m4a", "\\", kConditionPoor);

  const FoundFile* report = Named("report.DOCX");
  const FoundFile* old = Named("old.doc");
  ASSERT_TRUE(report && old);
  // The unary plus hands the macro a copy of the value; without it the macro would bind a
  // reference to the record's field.
  EXPECT_EQ(+report->type_node, +old->type_node);
  EXPECT_EQ(TypeLabel(report->type_node), "Word document (2)");
  EXPECT_STREQ(store.Text(report->type_description), "Word document");
  EXPECT_STREQ(store.Text(report->extension), ".DOCX");
  EXPECT_EQ(+Named("data.qmx")->type_node, catalogues.OtherNode());
  EXPECT_STREQ(store.Text(Named("data.qmx")->type_description), "qmx");
  EXPECT_STREQ(store.Text(Named("notes")->type_description), "File");
  EXPECT_STREQ(store.Text(Named("notes")->extension), "");
  EXPECT_EQ(TypeLabel(catalogues.OtherNode()), "Other Files (2)");
  EXPECT_EQ(+Named("song.m4a")->condition, kConditionUnknown);  // Poor cannot be judged for it
  // Two documents, one image, one audio file and two others make six. The order checked next
  // ignores case: iTunes comes before JPEG, where plain byte order would put the small i after
  // Word.
  EXPECT_EQ(TypeLabel(catalogues.TypesRoot()), "All Files (6)");
  // Siblings in the tree's text order.
  EXPECT_EQ(ChildLabels(catalogues.Types(), catalogues.TypesRoot()),
            (std::vector<std::string>{"iTunes Audio (1)", "JPEG image (1)", "Other Files (2)",
                                      "Word document (2)"}));
  // Each extension is asked for once per run.
  Add("another.doc");
  // The node number taken before the last file was added still leads to the same node, whose count
  // has gone from 2 to 3.
  EXPECT_EQ(TypeLabel(report->type_node), "Word document (3)");
}

TEST_F(CataloguesTest, FilteredFilesCountInTheSecondNumberOnly) {
  // The function returns true for a file to be shown. It is set before any file is added, so each
  // one is judged as it arrives.
  catalogues.SetFilter([&](const FoundFile& record) {
    return std::string(store.Text(record.name)).find("skip") == std::string::npos;
  });
  for (const char* name : {"a.doc", "skip.doc", "b.doc", "c.doc", "skip.qmx", "x.qmx"}) Add(name);
  // Three of the four .doc files are shown, hence 3/4. With no file hidden a label has a single
  // number, as in the test above.
  EXPECT_EQ(TypeLabel(Named("a.doc")->type_node), "Word document (3/4)");
  EXPECT_EQ(TypeLabel(catalogues.OtherNode()), "Other Files (1/2)");
  EXPECT_EQ(TypeLabel(catalogues.TypesRoot()), "All Files (4/6)");

  // The labels computed again from the records say the same.
  catalogues.RecountTypeLabels();
  EXPECT_EQ(TypeLabel(Named("a.doc")->type_node), "Word document (3/4)");
  EXPECT_EQ(TypeLabel(catalogues.OtherNode()), "Other Files (1/2)");
  EXPECT_EQ(TypeLabel(catalogues.TypesRoot()), "All Files (4/6)");
  // With the filter removed every file counts as shown.
  catalogues.SetFilter(nullptr);
  // The labels are computed again after the filter is gone, and the two .qmx files then give 2
  // instead of 1/2.
  catalogues.RecountTypeLabels();
  EXPECT_EQ(TypeLabel(catalogues.OtherNode()), "Other Files (2)");
}

TEST_F(CataloguesTest, FoldersAreNodesPerComponentIgnoringCase) {
  Add("1.txt", "\\Docs\\A");
  Add("2.txt", "\\Docs\\B\\");
  Add("3.txt", "\\docs\\a");
  Add("4.txt", std::nullopt);
  Add("5.txt", "\\");
  const CatalogueTree& folders = catalogues.Folders();
  EXPECT_EQ(folders.Node(catalogues.FoldersRoot()).label, "\\ Root");
  EXPECT_EQ(ChildLabels(folders, catalogues.FoldersRoot()), (std::vector<std::string>{"Docs", "Lost"}));
  // The node keeps the spelling of the first path that made it, Docs, and is found under any case.
  // That is why \docs\a adds no node and 3.txt shares the one of 1.txt.
  const std::uint32_t docs = folders.FindChildNode(catalogues.FoldersRoot(), "DOCS");
  ASSERT_NE(docs, kNoNode);
  EXPECT_EQ(ChildLabels(folders, docs), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(+Named("1.txt")->folder_node, +Named("3.txt")->folder_node);
  EXPECT_EQ(folders.Node(Named("2.txt")->folder_node).label, "B");
  EXPECT_EQ(folders.Node(Named("4.txt")->folder_node).label, "Lost");
  EXPECT_EQ(+Named("5.txt")->folder_node, catalogues.FoldersRoot());
  EXPECT_EQ(folders.Size(), 5u);  // root, Docs, A, B, Lost
}

// A new scan empties the store's texts: the next file of the last folder and
// type gets texts of its own, not those the previous scan's files had.
TEST_F(CataloguesTest, ANewScansFirstFileOfTheLastFolderAndTypeGetsItsOwnTexts) {
  Add("a.doc", "\\Docs\\");
  store.BeginScan(ScanLimits{1'000'000, 512, false});
  Add("b.doc", "\\Docs\\");
  const FoundFile* b = Named("b.doc");
  ASSERT_NE(b, nullptr);
  // The text keeps the closing backslash of the path as it was given, while the folder node is
  // labelled with the bare component.
  EXPECT_STREQ(store.PathText(*b), "\\Docs\\");
  EXPECT_STREQ(store.Text(b->extension), ".doc");
  EXPECT_STREQ(store.Text(b->type_description), "Word document");
  // The count starts again with the scan: 1, not 2, although both scans had a .doc file.
  EXPECT_EQ(TypeLabel(b->type_node), "Word document (1)");
  EXPECT_EQ(catalogues.Folders().Node(b->folder_node).label, "Docs");
}

TEST_F(CataloguesTest, RebuildsGiveTheSameTreesAsAdding) {
  for (const char* name : {"a.doc", "b.doc", "c.jpg", "d.qmx"}) Add(name, "\\Docs\\A");
  Add("e.xls", "\\Other");
  // Copied before the rebuild, counts included, so the comparison below covers the numbers as well
  // as the names and their order.
  const std::vector<std::string> types = ChildLabels(catalogues.Types(), catalogues.TypesRoot());

  catalogues.RebuildTypeTree();
  std::atomic<bool> cancel{false};
  ProgressState progress;
  catalogues.RebuildFolderTree(&progress, cancel);
  EXPECT_EQ(ChildLabels(catalogues.Types(), catalogues.TypesRoot()), types);
  EXPECT_EQ(TypeLabel(catalogues.TypesRoot()), "All Files (5)");
  EXPECT_EQ(catalogues.Folders().Node(Named("a.doc")->folder_node).label, "A");
  EXPECT_EQ(catalogues.Folders().Size(), 4u);
  // A finished folder rebuild leaves the percentage at 20 or more but below 95, so it does not
  // report the whole job as done.
  EXPECT_GE(progress.percent.load(), 20.0);
  EXPECT_LT(progress.percent.load(), 95.0);

  // Set before the call, so the rebuild has already dropped the old tree when it sees the flag,
  // and just the root is left.
  cancel = true;
  catalogues.RebuildFolderTree(&progress, cancel);
  EXPECT_EQ(catalogues.Folders().Size(), 1u);  // stopped before the first record
}

TEST(MimeTypeAssociations, NamesKnownTypesOnly) {
  MimeTypeAssociations associations;
  const auto jpeg = associations.Lookup(".JPG");
  // The names themselves depend on the desktop's database and language, so the test asks just that
  // they are not empty. The capital letters show that this lookup ignores case by itself.
  ASSERT_TRUE(jpeg);
  EXPECT_FALSE(jpeg->friendly_name.empty());
  EXPECT_FALSE(jpeg->icon_name.empty());
  EXPECT_FALSE(associations.Lookup(".qm-no-such-type"));
}

}  // namespace
}  // namespace qm
