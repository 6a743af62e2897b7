/*
 * Holds the wording of the tips as constant data and hands it out in two ways. QueueStartupTips
 * pushes the array into a TipTable in one pass under the add-only id, so those tips fill the table
 * without asking for a window. The other tips are single constants behind one accessor each; a
 * caller gives the result to OfferTip, which forwards it to TipTable::ShowTip. That call queues
 * the text and decides from the id's bit whether the window opens. What has been shown is
 * remembered in the table, not here.
 */
#include "session/tip_texts.h"

#include <array>

namespace qm {
namespace {

// The array's size is the same constant that TipTable uses to protect its first entries from
// removal, so the two must stay in step. With one initialiser too few, the last element would have
// id 0 and empty texts; ShowTip would not queue it, and the next tip offered would land in the
// protected range and stay there. One too many does not compile.
constexpr std::array<TipText, TipTable::kStartupTips> kStartupTips{{
    {kAddOnlyTipId, "Quillmend", "Quillmend.",
     "Quillmend finds deleted and lost files on FAT and NTFS drives and drive images. It only reads the "
     "drive it scans: nothing is ever written to it."},
    {kAddOnlyTipId, "File Recovery", "File Recovery.",
     "Choose a drive or an image, press Scan, tick the files you want back and press Recover. Save them "
     "to a different drive, so that they cannot overwrite the data still to be recovered."},
    {kAddOnlyTipId, "Drive Image", "Drive Image.",
     "A failing drive should be read only once: make an image of it first and scan the image. Open Image "
     "adds an image to the list of sources."},
    {kAddOnlyTipId, "Export", "Export Scan list.",
     "Export writes the list of found files, in the order shown, to a CSV file that spreadsheets open. "
     "Print prints the same list."},
    {kAddOnlyTipId, "Event Log", "Quillmend Event Log.",
     "The event log records every scan and recovery with its figures. View, save or print it from the "
     "Event Log menu."},
    {kAddOnlyTipId, "Scan Settings", "Manual Scan Settings.",
     "When a drive's partition table is damaged, manual scan settings let you say where the volume starts "
     "and ends."},
    {kAddOnlyTipId, "File Selection", "File Selection.",
     "Tick a file's box, or highlight rows and press Space, to select files for recovery. A right click "
     "on the list selects or deselects many at once. Click a column header to sort; click it again to "
     "reverse the order."},
}};

// Its id is 1, the lowest bit of the shown mask, and the one ToolTipButton falls back to while no
// tip with a real id has been offered.
constexpr TipText kFileAndFolderRecovery{
    kFileAndFolderRecoveryTipId, "File Recovery", "File and Folder Recovery",
    "Select the drive or image that held the lost files and press Scan. When the scan ends, tick the "
    "files to recover and press Recover; they are saved with their folders and dates to the folder you "
    "choose, which should be on another drive."};

constexpr TipText kFileRecoveryResumed{
    kFileRecoveryResumedTipId, "File Recovery", "File Recovery Resumed",
    "The results of your last scan have been reloaded. Tick the files you still need and press Recover, "
    "or press Clear Scan to start afresh."};

// The line breaks are part of the stored text: each counts as two bytes towards the 999 that
// ShowTip keeps, and takes part in the comparison that finds an older copy.
constexpr TipText kEventLog{
    kEventLogTipId, "Event Log", "Quillmend Event Log.",
    "QMV can record all scan and recovery events.\r\nWhen enabled, the events are saved to a log file and\r\n"
    "may be viewed, saved or printed at a later stage.\r\nTo prevent overwriting deleted data, the file should "
    "be\r\nsaved to a drive where the deleted data is NOT located."};

// The id is 0x10. Once offered, that bit stays in the mask and later offers do not open the
// window, until AllowAgain(0x10) or ResetShown clears it. Offering it again does not lengthen the
// table, because the older copy with the same text is removed first.
constexpr TipText kFileRecovery{
    kFileRecoveryTipId, "File Recovery", "File Recovery.",
    "The ticked files will be recovered. The condition column tells how likely each is to come back "
    "intact. Choose a folder on another drive and press Recover."};

constexpr TipText kRecoverySettings{
    kRecoverySettingsTipId, "Recovery Settings", "Recovery Settings.",
    "Recovery Settings enables the volume selection of files\r\nby condition, size, date and status (active or "
    "deleted) e.g.\r\nselect \"Deleted\" to only recover deleted files.\r\nRecovery Settings also enables the "
    "customisation of the\r\ndefault file save settings."};

// Category and title match one of the start-up tips, but the text differs. Copies are recognised
// by text alone, so both entries can be in the table together.
constexpr TipText kFileSelection{
    kFileSelectionTipId, "File Selection", "File Selection.",
    "To select individual files tick the checkboxes. Files can also be selected by type and by folder.\r\n"
    "Right clicking the mouse will provide multiple file and\r\nfolder selection options, e.g. Select Multiple "
    "Files and\r\nFolders, Select and Deselect All etc."};

constexpr TipText kManualSettings{
    kManualSettingsTipId, "Manual Settings", "Manual Scan Settings.",
    "Settings provide a granular scanning selection.\r\nSettings will override the automated file\r\nscanning "
    "criteria. Select the scan settings via the\r\nSettings window and then select the scan type.\r\nScan by "
    "file system type, sector range, free space etc."};

constexpr TipText kDriveImage{
    kDriveImageTipId, "Drive Image", "Drive Image.",
    "Drive Image will create an exact copy of a hard drive.\r\nImaging is advised if a drive is vulnerable to "
    "failure or\r\nthe deleted data has the potential to be overwritten.\r\nSelect a drive and create a drive "
    "image. Open the image\r\nand select scan to recover all the file and folder data."};

constexpr TipText kSelectingDrive{
    kSelectingDriveTipId, "Drive Wizard", "Selecting a Drive.",
    "Select the partition that held the lost files if you know it (such as /dev/sdb1). Select a physical "
    "disk if you have deleted a partition. Select a removable drive if you have lost files from a USB "
    "attached device."};

constexpr TipText kDeletedPartition{
    kDeletedPartitionTipId, "Drive Wizard", "Deleted Partition Recovery.",
    "To scan for deleted partition files an area of free space should be manually selected for scanning. The "
    "free space can be selected from the Manual Settings \"Auto Settings\" dropdown."};

// This is the highest id in use, 0x800. A new tip needs an unused single bit, such as 0x1000: an
// id with two bits set would count as shown as soon as either bit was.
constexpr TipText kDriveProperties{
    kDrivePropertiesTipId, "Tool Tip", "Drive Properties.",
    "IMPORTANT! To prevent overwriting deleted data, the\r\nDrive Properties information should be saved to a "
    "drive\r\nwhere the deleted data is NOT located. The Drive\r\nProperties information may also be copied "
    "(using the\r\nCopy function) and pasted."};

constexpr TipText kExport{
    kExportTipId, "Export Scan list.", "Tool Tip",
    "Quillmend will save a scanned file list as a\r\ncomma separated value (csv) text file. The data may\r\n"
    "then be imported into a spreadsheet, database etc.\r\nTo prevent overwriting deleted data, the file should "
    "be\r\nsaved to a drive where the deleted data is NOT located."};

}  // namespace

// Call this on an empty table, before any other tip is queued, because ShowTip protects the first
// seven entries by position and not by content. A second call would not be filtered out, since
// add-only tips skip the search for older copies: the table would hold 14 entries, and the second
// set would be pushed out one by one by later tips.
void QueueStartupTips(TipTable& tips) {
  // The returned offer can be dropped, as it is empty for the add-only id. The pass still leaves
  // the table's pending mark set, so the Tool Tip button has something to open.
  for (const TipText& tip : kStartupTips) OfferTip(tips, tip);
}

// The accessors return references to constants that last for the whole run, and the views inside
// them point at string literals, so a caller may keep either.
const TipText& FileAndFolderRecoveryTip() { return kFileAndFolderRecovery; }
const TipText& FileRecoveryResumedTip() { return kFileRecoveryResumed; }
const TipText& EventLogTip() { return kEventLog; }
const TipText& FileRecoveryTip() { return kFileRecovery; }
const TipText& ExportTip() { return kExport; }
const TipText& RecoverySettingsTip() { return kRecoverySettings; }
const TipText& FileSelectionTip() { return kFileSelection; }
const TipText& ManualSettingsTip() { return kManualSettings; }
const TipText& DriveImageTip() { return kDriveImage; }
const TipText& SelectingDriveTip() { return kSelectingDrive; }
const TipText& DeletedPartitionTip() { return kDeletedPartition; }
const TipText& DrivePropertiesTip() { return kDriveProperties; }

}  // namespace qm
